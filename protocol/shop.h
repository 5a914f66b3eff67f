// A shop as a front end runs it: its four contacts and its price list, and
// where they came from (a settings file, or what the program has built in).
#pragma once

#include <string>
#include <string_view>

#include "quote/price_list.h"
#include "quote/shop_settings.h"

namespace framecalc {

struct ShopFile {
    std::string Path;  // the settings file read; empty: the built-in settings
    std::string SiteBaseUrl;
    std::string SiteDisplayName;
    std::string OrderMailbox;
    std::string ConsultPhone;
    PriceList Prices = PriceList::BuiltIn();

    // The shop as a quote takes it, valid while these settings live and
    // are not moved.
    ShopSettings Shop() const {
        return {SiteBaseUrl, SiteDisplayName, OrderMailbox, ConsultPhone, &Prices};
    }
};

struct ShopFileFault {
    std::string Path;
    int Line = 0;     // 0 where the fault has no line (a missing key, an unreadable file)
    std::string Key;  // dotted, as "prices.frame.plasticMouldingPerMetre"; may be empty
    std::string Message;

    // "PATH:LINE: KEY: MESSAGE", the parts there are.
    std::string Text() const;
};

// The settings a program has when no file gives others: the contacts it was
// built with (placeholders unless the build named a shop's) and the
// built-in price list.
ShopFile BuiltInShop();

// True while any contact is still a placeholder that reaches nobody: such
// settings are for a demonstration and must not reach a shop's customers.
bool IsDemonstration(const ShopSettings& shop);

}  // namespace framecalc
