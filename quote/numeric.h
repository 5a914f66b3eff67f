// The rules every quote shares that need no extended arithmetic: text to
// integer, 32-bit integer arithmetic and the writing of numbers as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace framecalc {

// A finite binary value taken apart exactly: value = (-1)^negative *
// significand * 2^exponent. Zero has significand 0.
struct ExactBinary {
    bool negative = false;
    std::uint64_t significand = 0;
    int exponent = 0;
};

// An edit's text as a signed 32-bit integer, or 0 when the text is not one:
// leading spaces, an optional sign, then decimal digits or a hexadecimal
// number after "$", "x", "X", "0x" or "0X", running to the end of the text.
std::int32_t TextToIntOrZero(std::string_view text);

// Whether a text can be the decimal separator: one character (one code
// point of well-formed UTF-8) that is a punctuation mark or a symbol, and
// neither a dash nor a sign. Letters, digits, signs, spaces and invisible
// characters would make the weight read as another number or as none.
bool IsDecimalSeparator(std::string_view text);

// What IsDecimalSeparator asks, for the messages that refuse a separator.
inline constexpr std::string_view kDecimalSeparatorRule =
    "one punctuation mark or symbol (not a letter, digit, sign, dash, space, control, format or "
    "combining character)";

// The separator NumberToText writes: the locale's decimal separator when it
// is one character, else a full stop.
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

// General format with up to 15 significant digits (half up), trailing zeros
// dropped, no digit grouping; scientific notation only beyond what quotes
// reach (1e15 and above, or non-zero below 1e-5).
std::string NumberToText(const ExactBinary& value, std::string_view decimalSeparator);
std::string NumberToText(std::int64_t value, std::string_view decimalSeparator);
// The same text appended to `out`, where a quote's answer keeps it.
void AppendNumberText(std::string& out, const ExactBinary& value,
                      std::string_view decimalSeparator);
void AppendNumberText(std::string& out, std::int64_t value, std::string_view decimalSeparator);

namespace detail {
#ifdef __SIZEOF_INT128__
// The compilers' 128-bit integer; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 Uint128;
#endif

// The high and low halves of a 64 x 64-bit product: one instruction where
// the compiler has 128-bit integers, four 32-bit products elsewhere.
constexpr void Multiply64(std::uint64_t a, std::uint64_t b, std::uint64_t& high,
                          std::uint64_t& low) {
#ifdef __SIZEOF_INT128__
    const Uint128 product = static_cast<Uint128>(a) * b;
    high = static_cast<std::uint64_t>(product >> 64);
    low = static_cast<std::uint64_t>(product);
#else
    const std::uint64_t aLow = a & 0xFFFFFFFFu;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t ll = aLow * bLow;
    const std::uint64_t lh = aLow * bHigh;
    const std::uint64_t hl = aHigh * bLow;
    const std::uint64_t hh = aHigh * bHigh;
    const std::uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    low = (middle << 32) | (ll & 0xFFFFFFFFu);
    high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
#endif
}

// NumberToText with or without its 64-bit shortcut for everyday values; the
// two must agree, and the tests hold them to it.
std::string NumberToText(const ExactBinary& value, std::string_view decimalSeparator,
                         bool allowShortcut);
void AppendNumberText(std::string& out, const ExactBinary& value, std::string_view decimalSeparator,
                      bool allowShortcut);
}  // namespace detail

}  // namespace framecalc
