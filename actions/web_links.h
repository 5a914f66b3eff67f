// The web-link labels and the e-mail order. The window's handlers are one
// call each; they read CBOn and the order summary at the click and pass
// them as they are at that moment.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "actions/desktop_opener.h"
#include "quote/order_address.h"
#include "quote/shop_settings.h"

namespace framecalc {

// The nine labels that open a page of the shop's site.
enum class WebLink {
    FrameSilver,  // LabelFrameSilver "серебряный багет"
    FrameGold,    // LabelFrameGold "золотой багет"
    PocketPl,     // LabelPocketPl "плоский карман"
    PocketGl,     // LabelPocketGl "глубокий карман"
    TornWall,     // LabelTornWall "настенная система"
    Kitten,       // LabelKitten "МАСТЕРСКАЯ"
    Katalog,      // LabelKatalog "КАТАЛОГ"
    Pricelist,    // LabelPricelist "ПРАЙС-ЛИСТ"
    Drive,        // LabelDrive "ДОСТАВКА"
};

inline constexpr std::array<WebLink, 9> kAllWebLinks{
    WebLink::FrameSilver, WebLink::FrameGold, WebLink::PocketPl,
    WebLink::PocketGl,    WebLink::TornWall,  WebLink::Kitten,
    WebLink::Katalog,     WebLink::Pricelist, WebLink::Drive};

// The page's path and query below the site, beginning with "/".
std::string_view WebLinkPath(WebLink which);

// SiteBaseUrl followed by the page's path and query.
std::string WebLinkAddress(WebLink which, const ShopSettings& settings);

// A click on a web-link label: opens the page only while `cbOn` is ticked.
void OpenWebLink(WebLink which, bool cbOn, DesktopOpener& opener, const ShopSettings& settings);

// A click on "ЗАКАЗАТЬ": opens the order address (quote/order_address.h),
// owned by the main window.
void OpenOrder(std::string_view orderSummary, NativeWindow owner, DesktopOpener& opener,
               const ShopSettings& settings);

}  // namespace framecalc
