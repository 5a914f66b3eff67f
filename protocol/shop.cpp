#include "protocol/shop.h"

#include <algorithm>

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

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> VatRateFault(std::string_view text) {
    const std::string rule = "the tax rate in percent is \"" + std::string(kNoVat) +
                             "\" or a number more than 0 and less than 100, with at most " +
                             std::to_string(kMaxVatDecimals) + " decimals, as 22 or 10.5";
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view places =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (!AllDigits(whole) || (point != std::string_view::npos && !AllDigits(places)) ||
        places.size() > static_cast<std::size_t>(kMaxVatDecimals)) {
        return rule;
    }
    const std::string_view significant =
        whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
    const bool zero =
        significant.empty() && places.find_first_not_of('0') == std::string_view::npos;
    if (zero || significant.size() > 2) {
        return rule;
    }
    return std::nullopt;
}

std::optional<std::string> InnFault(std::string_view text) {
    if (AllDigits(text) && (text.size() == 10 || text.size() == 12)) {
        return std::nullopt;
    }
    return std::string("an INN is 10 or 12 digits");
}

std::optional<std::string> KppFault(std::string_view text) {
    if (AllDigits(text) && text.size() == 9) {
        return std::nullopt;
    }
    return std::string("a KPP is 9 digits");
}

}  // namespace framecalc
