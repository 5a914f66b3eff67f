/*
 * Sends a quote request to the calculation for its own type, on an arithmetic backend given by
 * name. CalcWith takes that name from the caller; the other quote functions pass the name of
 * Extended, the backend the build selected.
 */
#include "quote/backends.h"

#include <array>
#include <type_traits>
#include <variant>

#include "quote/utf8.h"

namespace framecalc {

QuoteOutcome CalcWith(std::string_view backend, const QuoteRequest& request,
                      const QuoteContext& context) {
    // The generic lambda is instantiated for each alternative of the request variant, so a request
    // type that CalcTabWith cannot take fails to compile here.
    return std::visit([&](const auto& r) { return CalcTabWith(backend, r, context); }, request);
}

QuoteOutcome CalcFrame(const FrameRequest& request, const QuoteContext& context) {
    return CalcTabWith(Extended::kName, request, context);
}

QuoteOutcome CalcPocket(const PocketRequest& request, const QuoteContext& context) {
    return CalcTabWith(Extended::kName, request, context);
}

QuoteOutcome CalcTorn(const TornRequest& request, const QuoteContext& context) {
    return CalcTabWith(Extended::kName, request, context);
}

QuoteOutcome Calc(const QuoteRequest& request, const QuoteContext& context) {
    return CalcWith(Extended::kName, request, context);
}

bool ContextTextsAreWellFormed(const QuoteContext& context) {
    const ShopSettings& shop = context.Shop;
    // The list's element type is deduced, so its entries must all have the same type.
    for (const std::string_view text :
         {context.DecimalSeparator, shop.SiteBaseUrl, shop.SiteDisplayName, shop.OrderMailbox,
          shop.ConsultPhone, shop.ShopName}) {
        if (!IsValidUtf8(text)) {
            return false;
        }
    }
    return true;
}

}  // namespace framecalc
