#include "protocol/shop.h"

#include "protocol/build_settings.h"

namespace framecalc {

std::string ShopFileFault::Text() const {
    std::string text = Path;
    if (Line > 0) {
        text += ":" + std::to_string(Line);
    }
    text += ": ";
    if (!Key.empty()) {
        text += Key + ": ";
    }
    text += Message;
    return text;
}

ShopFile BuiltInShop() {
    ShopFile shop;
    shop.SiteBaseUrl = kShopSettings.SiteBaseUrl;
    shop.SiteDisplayName = kShopSettings.SiteDisplayName;
    shop.OrderMailbox = kShopSettings.OrderMailbox;
    shop.ConsultPhone = kShopSettings.ConsultPhone;
    shop.ShopName = kShopSettings.ShopName;
    return shop;
}

bool IsDemonstration(const ShopSettings& shop) {
    return shop.SiteBaseUrl == kPlaceholderShop.SiteBaseUrl ||
           shop.SiteDisplayName == kPlaceholderShop.SiteDisplayName ||
           shop.OrderMailbox == kPlaceholderShop.OrderMailbox ||
           shop.ConsultPhone == kPlaceholderShop.ConsultPhone;
}

}  // namespace framecalc
