// The shop's contacts and prices, as the front end that asks for a quote hands them
// over (the build's own are in protocol/build_settings.h).
#pragma once

#include <string_view>

namespace framecalc {

class PriceList;

struct ShopSettings {
    std::string_view SiteBaseUrl;      // scheme and host, no trailing slash
    std::string_view SiteDisplayName;  // the web address as printed
    std::string_view OrderMailbox;     // a bare e-mail address
    std::string_view ConsultPhone;     // the telephone number as printed
    std::string_view ShopName;         // the shop's name, printed before its site
    // The shop's prices (quote/price_list.h), held by whoever hands the
    // shop over; none means the built-in list.
    const PriceList* Prices = nullptr;
};

}  // namespace framecalc
