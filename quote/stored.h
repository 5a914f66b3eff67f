// The working amounts of the quotes and the rules every quote shares in
// extended arithmetic: the sizes of a rectangle, the marked-up price, the
// weight rounding and numbers as text.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "quote/extended.h"
#include "quote/numeric.h"
#include "quote/quote.h"

namespace framecalc {

// A working amount as the quotes keep it between formulas: an extended
// expression rounded once to the nearest double, ties to even. It has no
// arithmetic of its own. It is made only from an extended expression, so
// storing is the rounding step and is written out where it happens, and it
// reads back into extended arithmetic exactly. A plain double has no way in:
// neither into a stored amount nor into the expressions that make one. The
// amounts leave only as a price (MarkedUpPrice) or a weight
// (RoundToHundredths).
template <class X>
class Stored {
  public:
    explicit Stored(const X& value) : value_(value.ToDouble()) {}
    // A bare number is no extended expression.
    Stored(std::floating_point auto) = delete;
    Stored(std::integral auto) = delete;

    // Exact: every double is an extended value.
    operator X() const { return X::FromDouble(value_); }

  private:
    double value_;
};

// The sizes of a rectangle of w x h millimetres, each one formula stored:
// the area in square metres, (w x h) / 1000000, and the perimeter in
// metres, (w + h) / 500. Product and sum are 32-bit.
template <class X>
Stored<X> AreaSquareMetres(std::int32_t w, std::int32_t h) {
    return Stored<X>(X::FromInt(WrappingMul(w, h)) / X::FromInt(1'000'000));
}
template <class X>
Stored<X> PerimeterMetres(std::int32_t w, std::int32_t h) {
    return Stored<X>(X::FromInt(WrappingAdd(w, h)) / X::FromInt(500));
}

// The constants every quote shares; the prices and the markup are the
// price list's (quote/price_list.h). Each is the extended value nearest to
// its decimal text, made once per backend on first use and kept: reading
// decimals exactly is slow beside a quote.
template <class X>
struct QuoteConstants {
    X hundredth = X::FromDecimal("0.01");

    static const QuoteConstants& Get() {
        static const QuoteConstants constants;
        return constants;
    }
};

// amount x the markup (1.15 in the built-in list), rounded to extended,
// then to a whole number of roubles with ties to even.
template <class X>
std::int64_t MarkedUpPrice(const X& markup, const X& amount) {
    return (amount * markup).RoundToInt64();
}

// weight x 100 rounded to an integer with ties to even, times the extended
// 0.01. Scaling back multiplies; it never divides by 100.
template <class X>
X RoundToHundredths(const Stored<X>& weight) {
    const std::int64_t n = (X(weight) * X::FromInt(100)).RoundToInt64();
    return X::FromInt(n) * QuoteConstants<X>::Get().hundredth;
}

template <class X>
std::string NumberToText(const X& value, std::string_view decimalSeparator) {
    return NumberToText(value.Decompose(), decimalSeparator);
}

// The answer of a quote that passed its checks: the price of one unit and
// the per-unit price at the quantity from their amounts before the markup,
// the weight, the summary line and the description made from it. Each text
// is written where the returned outcome keeps it, and moved no further.
template <class X, class Describe>
QuoteOutcome PricedOutcome(const X& markup, const X& unitAmount, const X& batchAmount,
                           const Stored<X>& weight, std::string_view decimalSeparator,
                           std::string summaryLine, const Describe& describe) {
    QuoteOutcome outcome(std::in_place_type<QuoteResult>);
    QuoteResult& result = std::get<QuoteResult>(outcome);
    AppendNumberText(result.UnitPriceText, MarkedUpPrice(markup, unitAmount), decimalSeparator);
    AppendNumberText(result.BatchPriceText, MarkedUpPrice(markup, batchAmount), decimalSeparator);
    AppendNumberText(result.WeightText, RoundToHundredths(weight).Decompose(), decimalSeparator);
    result.SummaryLine = std::move(summaryLine);
    result.DescriptionText = describe(std::string_view(result.SummaryLine));
    return outcome;
}

}  // namespace framecalc
