// The shop's contacts this build was made with (see the README): what the
// front ends hand the engine unless they are given others.
#pragma once

#include "protocol/shop_settings_values.h"
#include "quote/shop_settings.h"

namespace framecalc {

inline constexpr ShopSettings kShopSettings{FRAMECALC_SITE_BASE_URL, FRAMECALC_SITE_DISPLAY_NAME,
                                            FRAMECALC_ORDER_MAILBOX, FRAMECALC_CONSULT_PHONE,
                                            FRAMECALC_SHOP_NAME};

// The name has no placeholder: it is the build's own name in both.
inline constexpr ShopSettings kPlaceholderShop{
    FRAMECALC_PLACEHOLDER_SITE_BASE_URL, FRAMECALC_PLACEHOLDER_SITE_DISPLAY_NAME,
    FRAMECALC_PLACEHOLDER_ORDER_MAILBOX, FRAMECALC_PLACEHOLDER_CONSULT_PHONE, FRAMECALC_SHOP_NAME};

}  // namespace framecalc
