// The shop's settings file: its four contacts and its prices, in TOML.
//
//   [contacts]
//   site_base_url = "https://www.example-shop.ru"
//   site_display_name = "www.example-shop.ru"
//   order_mailbox = "zakaz@example-shop.ru"
//   consult_phone = "+7 (495) 123-45-67"
//
//   [prices]            # any rates of the price list, by role; the rest
//   markup = 1.15       # keep their built-in values
//   [prices.frame]
//   plasticMouldingPerMetre = 100
//
// Every rate is read from the text of its number as the file writes it,
// never through a binary floating-point value. A file is taken whole or
// not at all: the first fault is reported with the file, the line and the
// key.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "quote/price_list.h"
#include "quote/shop_settings.h"

namespace framecalc {

struct ShopFile {
    std::string Path;
    std::string SiteBaseUrl;
    std::string SiteDisplayName;
    std::string OrderMailbox;
    std::string ConsultPhone;
    PriceList Prices = PriceList::BuiltIn();

    // The shop as a quote takes it, valid while this file's settings live
    // and are not moved.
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

// Reads the file at `path`.
std::variant<ShopFile, ShopFileFault> ReadShopFile(const std::string& path);

// Reads settings from `text`, reported as coming from `path`.
std::variant<ShopFile, ShopFileFault> ParseShopFile(std::string_view text, std::string_view path);

}  // namespace framecalc
