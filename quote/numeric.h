// The rules every quote shares: text to integer, the marked-up price, the
// weight rounding and the writing of numbers as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quote/extended.h"

namespace framecalc {

// An edit's text as a signed 32-bit integer, or 0 when the text is not one:
// leading spaces, an optional sign, then decimal digits or a hexadecimal
// number after "$", "x", "X", "0x" or "0X", running to the end of the text.
std::int32_t TextToIntOrZero(std::string_view text);

// The separator NumberToText writes: the locale's decimal separator when it
// is one character (one UTF-8 code point), else a full stop.
std::string DecimalSeparatorFromLocale(std::string_view localeDecimalPoint);

// Integer arithmetic on parsed inputs is 32-bit and wraps around on
// overflow (two's complement), as the machine arithmetic of the original
// quotes does; only requests that no window sends can get there.
constexpr std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrappingMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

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

// General format with up to 15 significant digits (half up), trailing zeros
// dropped, no digit grouping; scientific notation only beyond what quotes
// reach (1e15 and above, or non-zero below 1e-5).
std::string NumberToText(const ExactBinary& value, std::string_view decimalSeparator);
std::string NumberToText(std::int64_t value, std::string_view decimalSeparator);

namespace detail {
// NumberToText with or without its 64-bit shortcut for everyday values; the
// two must agree, and the tests hold them to it.
std::string NumberToText(const ExactBinary& value, std::string_view decimalSeparator,
                         bool allowShortcut);
}  // namespace detail

template <class X>
std::string NumberToText(const X& value, std::string_view decimalSeparator) {
    return NumberToText(value.Decompose(), decimalSeparator);
}

}  // namespace framecalc
