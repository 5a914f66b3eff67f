// The shop's contacts, fixed when the program is built (see the README).
#pragma once

#include <string_view>

#include "quote/shop_settings_values.h"

namespace framecalc {

struct ShopSettings {
    std::string_view SiteBaseUrl;      // scheme and host, no trailing slash
    std::string_view SiteDisplayName;  // the web address as printed
    std::string_view OrderMailbox;     // a bare e-mail address
    std::string_view ConsultPhone;     // the telephone number as printed
};

inline constexpr ShopSettings kShopSettings{FRAMECALC_SITE_BASE_URL, FRAMECALC_SITE_DISPLAY_NAME,
                                            FRAMECALC_ORDER_MAILBOX, FRAMECALC_CONSULT_PHONE};

// True when any setting is still a placeholder: such a build is for
// demonstration only and must not reach a shop's customers.
inline constexpr bool kDemonstrationBuild = FRAMECALC_DEMONSTRATION_BUILD != 0;

}  // namespace framecalc
