#include "quote/backends.h"

#include <type_traits>
#include <variant>

namespace framecalc {

QuoteOutcome CalcWith(std::string_view backend, const QuoteRequest& request,
                      std::string_view decimalSeparator) {
    return std::visit(
        [&](const auto& r) -> QuoteOutcome {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, FrameRequest>) {
                return CalcFrameWith(backend, r, decimalSeparator);
            } else if constexpr (std::is_same_v<R, PocketRequest>) {
                return CalcPocketWith(backend, r, decimalSeparator);
            } else {
                static_assert(std::is_same_v<R, TornRequest>);
                return CalcTornWith(backend, r, decimalSeparator);
            }
        },
        request);
}

QuoteOutcome CalcFrame(const FrameRequest& request, std::string_view decimalSeparator) {
    return CalcFrameWith(Extended::kName, request, decimalSeparator);
}

QuoteOutcome CalcPocket(const PocketRequest& request, std::string_view decimalSeparator) {
    return CalcPocketWith(Extended::kName, request, decimalSeparator);
}

QuoteOutcome CalcTorn(const TornRequest& request, std::string_view decimalSeparator) {
    return CalcTornWith(Extended::kName, request, decimalSeparator);
}

QuoteOutcome Calc(const QuoteRequest& request, std::string_view decimalSeparator) {
    return CalcWith(Extended::kName, request, decimalSeparator);
}

}  // namespace framecalc
