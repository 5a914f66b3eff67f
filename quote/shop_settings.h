// The shop's contacts, as the front end that asks for a quote hands them
// over (the build's own are in protocol/build_settings.h).
#pragma once

#include <string_view>

namespace framecalc {

struct ShopSettings {
    std::string_view SiteBaseUrl;      // scheme and host, no trailing slash
    std::string_view SiteDisplayName;  // the web address as printed
    std::string_view OrderMailbox;     // a bare e-mail address
    std::string_view ConsultPhone;     // the telephone number as printed
};

}  // namespace framecalc
