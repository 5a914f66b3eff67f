// The rules every quote shares in extended arithmetic: the sizes of a
// rectangle, the marked-up price, the weight rounding and numbers as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quote/extended.h"
#include "quote/numeric.h"

namespace framecalc {

// The sizes of a rectangle of w x h millimetres, each one formula stored
// as a double: the area in square metres, (w x h) / 1000000, and the
// perimeter in metres, (w + h) / 500. Product and sum are 32-bit.
template <class X>
double AreaSquareMetres(std::int32_t w, std::int32_t h) {
    return (X::FromInt(WrappingMul(w, h)) / X::FromInt(1'000'000)).ToDouble();
}
template <class X>
double PerimeterMetres(std::int32_t w, std::int32_t h) {
    return (X::FromInt(WrappingAdd(w, h)) / X::FromInt(500)).ToDouble();
}

// The fractional constants of the quotes, each the extended value nearest to
// its decimal, made once per backend.
template <class X>
struct QuoteConstants {
    X markup = X::FromDecimal("1.15");
    X hundredth = X::FromDecimal("0.01");
    X c0_03 = X::FromDecimal("0.03");
    X c0_04 = X::FromDecimal("0.04");
    X c0_05 = X::FromDecimal("0.05");
    X c0_08 = X::FromDecimal("0.08");
    X c0_1 = X::FromDecimal("0.1");
    X c0_12 = X::FromDecimal("0.12");
    X c0_2 = X::FromDecimal("0.2");
    X c0_21 = X::FromDecimal("0.21");
    X c1_5 = X::FromDecimal("1.5");
    X c2_9 = X::FromDecimal("2.9");

    static const QuoteConstants& Get() {
        static const QuoteConstants constants;
        return constants;
    }
};

// MarkupFactor: 1.15 as the extended value nearest to it.
template <class X>
const X& MarkupFactor() {
    return QuoteConstants<X>::Get().markup;
}

// amount x MarkupFactor, rounded to extended, then to a whole number of
// roubles with ties to even.
template <class X>
std::int64_t MarkedUpPrice(const X& amount) {
    return (amount * MarkupFactor<X>()).RoundToInt64();
}

// weight x 100 rounded to an integer with ties to even, times the extended
// 0.01. Scaling back multiplies; it never divides by 100.
template <class X>
X RoundToHundredths(double weight) {
    const std::int64_t n = (X::FromDouble(weight) * X::FromInt(100)).RoundToInt64();
    return X::FromInt(n) * QuoteConstants<X>::Get().hundredth;
}

template <class X>
std::string NumberToText(const X& value, std::string_view decimalSeparator) {
    return NumberToText(value.Decompose(), decimalSeparator);
}

}  // namespace framecalc
