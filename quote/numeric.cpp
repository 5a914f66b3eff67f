#include "quote/numeric.h"

#include "quote/separator_table.h"
#include "quote/utf8.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <iterator>
#include <optional>

#include <boost/multiprecision/cpp_int.hpp>

namespace framecalc {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::int32_t TextToIntOrZero(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size()) {
        return 0;  // nothing, or a sign or prefix without digits
    }
    // Accumulate in 64 bits and stop as soon as the value leaves the
    // range it must fit, so that any number of leading zeros is fine.
    std::uint64_t value = 0;
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    for (; i < text.size(); ++i) {
        const int digit =
            hex ? HexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) {
            return 0;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (value > limit) {
            return 0;
        }
    }
    // Hexadecimal values are two's complement; the sign negates either kind.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) {
        bits = 0u - bits;
    }
    return static_cast<std::int32_t>(bits);
}

bool IsDecimalSeparator(std::string_view text) {
    if (text.empty() || Utf8SequenceLength(text, 0) != text.size()) {
        return false;
    }
    // The code point of the one well-formed sequence.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::uint32_t code = text.size() == 1 ? lead : lead & (0xFFu >> (text.size() + 1));
    for (std::size_t k = 1; k < text.size(); ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[k]) & 0x3Fu);
    }
    const auto& ranges = detail::kSeparatorRanges;
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), code,
                         [](std::uint32_t value, const detail::CodePointRange& range) {
                             return value < range.first;
                         });
    return after != ranges.begin() && code <= std::prev(after)->last;
}

std::string DecimalSeparatorFromLocale(std::string_view localeDecimalPoint) {
    if (IsDecimalSeparator(localeDecimalPoint)) {
        return std::string(localeDecimalPoint);
    }
    return ".";
}

namespace {

constexpr std::uint64_t kPowersOf10[] = {1u,
                                         10u,
                                         100u,
                                         1'000u,
                                         10'000u,
                                         100'000u,
                                         1'000'000u,
                                         10'000'000u,
                                         100'000'000u,
                                         1'000'000'000u,
                                         10'000'000'000u,
                                         100'000'000'000u,
                                         1'000'000'000'000u,
                                         10'000'000'000'000u,
                                         100'000'000'000'000u,
                                         1'000'000'000'000'000u,
                                         10'000'000'000'000'000u,
                                         100'000'000'000'000'000u,
                                         1'000'000'000'000'000'000u,
                                         10'000'000'000'000'000'000u};

// The first 16 significant decimal digits of a value, cut (not rounded), as
// a whole number of exactly 16 digits, and the decimal exponent in the form
// 0.d1d2... x 10^exponent10: as many digits as the rounding to 15 needs.
struct LeadingDigits {
    std::uint64_t digits = 0;
    int exponent10 = 0;
};
constexpr int kLeadingDigits = 16;

// LeadingDigits from floor(value x 10^m), which has 17 to 20 digits, for the
// values quotes produce (about 1e-9 to 1e18), using one 64 x 64-bit product:
// value x 10^m = significand x 5^m x 2^(exponent + m). Nothing where the
// value lies outside that range; the exact big-integer path takes over.
std::optional<LeadingDigits> LeadingDigitsShortcut(std::uint64_t significand, int exponent) {
    static constexpr std::uint64_t kPowersOf5[] = {1u,
                                                   5u,
                                                   25u,
                                                   125u,
                                                   625u,
                                                   3125u,
                                                   15625u,
                                                   78125u,
                                                   390625u,
                                                   1953125u,
                                                   9765625u,
                                                   48828125u,
                                                   244140625u,
                                                   1220703125u,
                                                   6103515625u,
                                                   30517578125u,
                                                   152587890625u,
                                                   762939453125u,
                                                   3814697265625u,
                                                   19073486328125u,
                                                   95367431640625u,
                                                   476837158203125u,
                                                   2384185791015625u,
                                                   11920928955078125u,
                                                   59604644775390625u,
                                                   298023223876953125u,
                                                   1490116119384765625u,
                                                   7450580596923828125u};
    const int lead = std::countl_zero(significand);
    significand <<= lead;
    exponent -= lead;
    // value in [2^(exponent+63), 2^(exponent+64)): its decimal digit count d
    // is the estimate below or one more (log10(2) ~ 30103/100000 is close
    // enough for these exponents; the range checks below catch the rest).
    const int top = exponent + 63;
    const int estimate = (top >= 0 ? top * 30103 / 100000 : -((-top * 30103 + 99999) / 100000)) + 1;
    const int m = 18 - estimate;
    if (m < 0 || m > 27 || exponent + m > 0 || exponent + m <= -128) {
        return std::nullopt;
    }
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    detail::Multiply64(significand, kPowersOf5[m], high, low);
    const int shift = -(exponent + m);
    std::uint64_t q = 0;
    if (shift == 0) {
        if (high != 0) {
            return std::nullopt;
        }
        q = low;
    } else if (shift < 64) {
        if ((high >> shift) != 0) {
            return std::nullopt;
        }
        q = (low >> shift) | (high << (64 - shift));
    } else {
        q = high >> (shift - 64);
    }
    if (q < kPowersOf10[kLeadingDigits]) {
        return std::nullopt;
    }
    int count = kLeadingDigits + 1;
    while (count < 20 && q >= kPowersOf10[count]) {
        ++count;
    }
    // q / 10^(count - 16) with a constant divisor in each case, which the
    // compiler turns into a multiplication.
    std::uint64_t digits = 0;
    switch (count - kLeadingDigits) {
        case 1:
            digits = q / 10u;
            break;
        case 2:
            digits = q / 100u;
            break;
        case 3:
            digits = q / 1'000u;
            break;
        default:
            digits = q / 10'000u;
            break;
    }
    return LeadingDigits{digits, count - m};
}

// LeadingDigits from all the digits of the exact value, for any value.
LeadingDigits LeadingDigitsExact(const ExactBinary& value) {
    using boost::multiprecision::cpp_int;
    cpp_int exact = value.significand;
    int fractionDigits = 0;
    if (value.exponent >= 0) {
        exact <<= value.exponent;
    } else {
        fractionDigits = -value.exponent;
        exact *= boost::multiprecision::pow(cpp_int(5), static_cast<unsigned>(fractionDigits));
    }
    const std::string text = exact.str();
    LeadingDigits leading{0, static_cast<int>(text.size()) - fractionDigits};
    for (std::size_t k = 0; k < kLeadingDigits; ++k) {
        leading.digits = leading.digits * 10 + (k < text.size() ? text[k] - '0' : 0u);
    }
    return leading;
}

}  // namespace

std::string NumberToText(const ExactBinary& value, std::string_view decimalSeparator) {
    std::string text;
    AppendNumberText(text, value, decimalSeparator);
    return text;
}

void AppendNumberText(std::string& out, const ExactBinary& value,
                      std::string_view decimalSeparator) {
    detail::AppendNumberText(out, value, decimalSeparator, true);
}

std::string detail::NumberToText(const ExactBinary& value, std::string_view decimalSeparator,
                                 bool allowShortcut) {
    std::string text;
    AppendNumberText(text, value, decimalSeparator, allowShortcut);
    return text;
}

void detail::AppendNumberText(std::string& out, const ExactBinary& value,
                              std::string_view decimalSeparator, bool allowShortcut) {
    if (value.significand == 0) {
        out += '0';
        return;
    }
    std::optional<LeadingDigits> shortcut;
    if (allowShortcut) {
        shortcut = LeadingDigitsShortcut(value.significand, value.exponent);
    }
    const auto [leading, leadingExponent10] = shortcut ? *shortcut : LeadingDigitsExact(value);

    // 15 significant digits, half up on the exact digits, then without
    // their trailing zeros.
    constexpr int kPrecision = kLeadingDigits - 1;
    int exponent10 = leadingExponent10;
    std::uint64_t kept = leading / 10 + (leading % 10 >= 5 ? 1u : 0u);
    if (kept == kPowersOf10[kPrecision]) {  // 999...9 went up to 1000...0
        kept = kPowersOf10[kPrecision - 1];
        ++exponent10;
    }
    // Up to 14 trailing zeros, taken off in steps of 8, 4, 2 and 1: four
    // steps, not fourteen, each with a constant divisor.
    if (kept % 100'000'000u == 0) {
        kept /= 100'000'000u;
    }
    if (kept % 10'000u == 0) {
        kept /= 10'000u;
    }
    if (kept % 100u == 0) {
        kept /= 100u;
    }
    if (kept % 10u == 0) {
        kept /= 10u;
    }
    char digits[kPrecision];
    const char* const digitsEnd = std::to_chars(digits, digits + kPrecision, kept).ptr;
    const std::string_view text(digits, static_cast<std::size_t>(digitsEnd - digits));

    if (value.negative) {
        out += '-';
    }
    if (exponent10 > kPrecision || exponent10 < -3) {
        out += text[0];
        if (text.size() > 1) {
            out += decimalSeparator;
            out += text.substr(1);
        }
        out += 'E';
        char exponent[12];
        out.append(exponent,
                   std::to_chars(exponent, exponent + sizeof exponent, exponent10 - 1).ptr);
        return;
    }
    if (exponent10 <= 0) {
        out += '0';
        out += decimalSeparator;
        out.append(static_cast<std::size_t>(-exponent10), '0');
        out += text;
        return;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent10);
    if (text.size() <= integerDigits) {
        out += text;
        out.append(integerDigits - text.size(), '0');
    } else {
        out += text.substr(0, integerDigits);
        out += decimalSeparator;
        out += text.substr(integerDigits);
    }
}

std::string NumberToText(std::int64_t value, std::string_view decimalSeparator) {
    std::string text;
    AppendNumberText(text, value, decimalSeparator);
    return text;
}

void AppendNumberText(std::string& out, std::int64_t value, std::string_view decimalSeparator) {
    constexpr std::int64_t kFixedLimit = 1'000'000'000'000'000;  // 10^15
    if (value > -kFixedLimit && value < kFixedLimit) {
        char digits[20];  // whole roubles: the digits as they are
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return;
    }
    ExactBinary b;
    b.negative = value < 0;
    // The magnitude of INT64_MIN still fits in an unsigned 64-bit value.
    b.significand =
        b.negative ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    AppendNumberText(out, b, decimalSeparator);
}

}  // namespace framecalc
