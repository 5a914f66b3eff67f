/*
 * Turns a clicked label into an address and hands it to the DesktopOpener. WebLinkPath picks the
 * page, WebLinkAddress puts the site's base before it and OpenWebLink opens the result, while
 * OpenOrder takes its address from OrderAddress instead.
 */
#include "actions/web_links.h"

namespace framecalc {

std::string_view WebLinkPath(WebLink which) {
    switch (which) {
        case WebLink::FrameSilver:
        case WebLink::FrameGold:
            return "/alyuminievye_ramki_dlya_plakatov/?uid:00070628";
        case WebLink::PocketPl:
        case WebLink::PocketGl:
            return "/nastennye_karmany_dlya_stendov/?uid:000115612";
        case WebLink::TornWall:
            return "/nastennye_perekidnye_sistemy/?uid:00070653";
        case WebLink::Kitten:
            return "/perekidnye_ustroystva_dlya_plakatov_karmany_i_ramki/?uid:00070530";
        case WebLink::Katalog:
            return "/inside/Duverivuzuv/frame_catalog.pdf";
        case WebLink::Pricelist:
            return "/inside/Duverivuzuv/frame_price.xls";
        case WebLink::Drive:
            return "/oplata_i_dostavka/?uid:32972";
    }
    // Reached only by a value outside the enumeration; WebLinkAddress then returns the bare site
    // base.
    return {};
}

std::string WebLinkAddress(WebLink which, const ShopSettings& settings) {
    // No separator is added: each path brings its own leading "/", so a base ending in "/" would
    // give "//".
    std::string address(settings.SiteBaseUrl);
    address += WebLinkPath(which);
    return address;
}

void OpenWebLink(WebLink which, bool cbOn, DesktopOpener& opener, const ShopSettings& settings) {
    if (!cbOn) {
        return;
    }
    opener.Open(WebLinkAddress(which, settings), NativeWindow{0}, ShowCommand::Show);
}

void OpenOrder(std::string_view orderSummary, NativeWindow owner, DesktopOpener& opener,
               const ShopSettings& settings) {
    opener.Open(OrderAddress(orderSummary, settings), owner, ShowCommand::ShowNormal);
}

}  // namespace framecalc
