// The shared rules: text to integer, the price and weight rounding, numbers
// as text, the decimal separator, the answer text and the colour table.
#include <gtest/gtest.h>
#include <cctype>

#include "backends.h"

#include <climits>
#include <cmath>

#include "quote/numeric.h"
#include "quote/price_list.h"
#include "quote/quote.h"
#include "quote/stored.h"

namespace framecalc {
namespace {

struct TextToIntCase {
    const char* text;
    std::int32_t expected;
};

std::ostream& operator<<(std::ostream& out, const TextToIntCase& c) {
    return out << '"' << c.text << "\" gives " << c.expected;
}

class TextToIntOrZeroTest : public testing::TestWithParam<TextToIntCase> {};

TEST_P(TextToIntOrZeroTest, Parses) {
    EXPECT_EQ(TextToIntOrZero(GetParam().text), GetParam().expected)
        << "text \"" << GetParam().text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextToIntOrZeroTest,
    testing::Values(
        // The window's own texts.
        TextToIntCase{"", 0}, TextToIntCase{"0", 0}, TextToIntCase{"007", 7},
        TextToIntCase{"300", 300}, TextToIntCase{"9999", 9999},
        // Blanks: only leading spaces are skipped.
        TextToIntCase{" 12", 12}, TextToIntCase{"   12", 12}, TextToIntCase{"12 ", 0},
        TextToIntCase{"\t12", 0}, TextToIntCase{" ", 0}, TextToIntCase{"1 2", 0},
        // Signs.
        TextToIntCase{"-3", -3}, TextToIntCase{"+5", 5}, TextToIntCase{"-", 0},
        TextToIntCase{"+", 0}, TextToIntCase{"- 5", 0}, TextToIntCase{"--5", 0},
        TextToIntCase{" -0", 0},
        // Anything else anywhere.
        TextToIntCase{"1,5", 0}, TextToIntCase{"1.5", 0}, TextToIntCase{"1e3", 0},
        TextToIntCase{"abc", 0}, TextToIntCase{"\xD9\xA3", 0} /* Arabic-Indic three */,
        // Hexadecimal after $, x, X, 0x, 0X; two's complement in 32 bits.
        TextToIntCase{"$1F", 31}, TextToIntCase{"$1f", 31}, TextToIntCase{"x1f", 31},
        TextToIntCase{"X10", 16}, TextToIntCase{"0x10", 16}, TextToIntCase{"0X1a", 26},
        TextToIntCase{"$FFFFFFFF", -1}, TextToIntCase{"$80000000", INT32_MIN},
        TextToIntCase{"$7FFFFFFF", INT32_MAX}, TextToIntCase{"-$1", -1},
        TextToIntCase{"-0x80000000", INT32_MIN}, TextToIntCase{" +$A", 10},
        TextToIntCase{"$000000000FF", 255}, TextToIntCase{"$100000000", 0}, TextToIntCase{"$", 0},
        TextToIntCase{"0x", 0}, TextToIntCase{"x", 0}, TextToIntCase{"$G", 0},
        TextToIntCase{"$-1", 0}, TextToIntCase{"0x 1", 0},
        // The signed 32-bit range.
        TextToIntCase{"2147483647", INT32_MAX}, TextToIntCase{"2147483648", 0},
        TextToIntCase{"-2147483648", INT32_MIN}, TextToIntCase{"-2147483649", 0},
        TextToIntCase{"99999999999999999999", 0}, TextToIntCase{"0000000000000000000000012", 12}));

// ---------------------------------------------------------------------------
template <class X>
class BackendTest : public testing::Test {};

TYPED_TEST_SUITE(BackendTest, test::ExtendedBackends);

TYPED_TEST(BackendTest, MarkedUpPriceRoundsTheExtendedProductTiesToEven) {
    using X = TypeParam;
    const std::pair<std::int64_t, std::int64_t> table[] = {
        {70, 80},                // exactly 80.5
        {30, 34},                // exactly 34.5
        {90, 104},               // exactly 103.5
        {194, 223},              // 223.1
        {100, 115},              // 115 - 2.17e-18 still rounds to 115
        {0, 0},     {-70, -80},  // -80.5 to even
    };
    for (const auto& [amount, price] : table) {
        EXPECT_EQ(MarkedUpPrice(PriceList::BuiltIn().Rates<X>().markup, X::FromInt(amount)), price)
            << amount;
    }
}

TYPED_TEST(BackendTest, RoundToHundredthsWorksOnTheDoubleTimesOneHundred) {
    using X = TypeParam;
    const struct {
        double weight;
        const char* text;
    } table[] = {
        {0.125, "0,12"},                       // 12.5 to even
        {0.135, "0,14"},                       // the double lies above 0.135
        {std::nextafter(0.205, 1.0), "0,21"},  // stays above 20.5 in extended
        {0.205, "0,2"},                        // the double just below 0.205
        {0.015, "0,01"},                       // the double just below 0.015
        {0.7, "0,7"},
        {0.17, "0,17"},
        {3.0, "3"},
        {0.0, "0"},
        {0.004999, "0"},
        {206.36, "206,36"},
        {-2692.450944, "-2692,45"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(NumberToText(RoundToHundredths(Stored<X>(X::FromDouble(row.weight))), ","),
                  row.text)
            << row.weight;
    }
}

TYPED_TEST(BackendTest, NumberToTextGeneralFormat) {
    using X = TypeParam;
    const X one = X::FromInt(1);
    const X three = X::FromInt(3);
    const struct {
        X value;
        const char* sep;
        const char* text;
    } table[] = {
        {X::FromInt(17) * QuoteConstants<X>::Get().hundredth, ".", "0.17"},
        {X::FromInt(17) * QuoteConstants<X>::Get().hundredth, "\xD9\xAB",
         "0\xD9\xAB"
         "17"},
        {X::FromInt(70) * QuoteConstants<X>::Get().hundredth, ",", "0,7"},
        {X::FromInt(1343), ",", "1343"},
        {X::FromInt(-1343), ",", "-1343"},
        {one / three, ",", "0,333333333333333"},
        {X::FromInt(2) / three, ",", "0,666666666666667"},
        {X::FromInt(20) / three, ",", "6,66666666666667"},
        {X::FromDecimal("9.9999999999999999"), ",", "10"},
        {X::FromDecimal("0.0001"), ",", "0,0001"},
        {X::FromDecimal("0.000015"), ",", "1,5E-5"},
        {X::FromDecimal("1234567.891"), ",", "1234567,891"},
        {X::FromDecimal("999999999999999.4"), ",", "999999999999999"},
        {X::FromDecimal("999999999999999.5"), ",", "1E15"},
        {X::FromDecimal("1000000000000000"), ",", "1E15"},
        {X::FromDecimal("12345678901234567890"), ",", "1,23456789012346E19"},
        {X::FromInt(0), ",", "0"},
        {X::FromInt(0) - X::FromDecimal("0.5"), ",", "-0,5"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(NumberToText(row.value, row.sep), row.text);
    }
}

TEST(NumberToTextTest, PricesAreTheirDigits) {
    EXPECT_EQ(NumberToText(std::int64_t{1343}, ","), "1343");
    EXPECT_EQ(NumberToText(std::int64_t{0}, ","), "0");
    EXPECT_EQ(NumberToText(std::int64_t{-2470086}, ","), "-2470086");
    EXPECT_EQ(NumberToText(std::int64_t{999'999'999'999'999}, ","), "999999999999999");
    EXPECT_EQ(NumberToText(std::int64_t{1'000'000'000'000'000}, ","), "1E15");
    EXPECT_EQ(NumberToText(INT64_MIN, ","), "-9,22337203685478E18");
}

TEST(NumberToTextTest, ShortcutAgreesWithExactDigitsEverywhere) {
    // Random significands over the whole range of exponents that quotes and
    // requests beyond the window can reach, plus values on digit boundaries.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int compared = 0;
    for (int exponent = -140; exponent <= 70; ++exponent) {
        for (int i = 0; i < 400; ++i) {
            ExactBinary value;
            value.negative = (i & 1) != 0;
            value.significand = next() >> (i % 40);
            value.exponent = exponent;
            if (i % 7 == 0) {
                value.significand = 5 * (next() % 1'000'000) + 5;  // short, often ties
            }
            ASSERT_EQ(detail::NumberToText(value, ",", true),
                      detail::NumberToText(value, ",", false))
                << std::hex << value.significand << " * 2^" << std::dec << exponent;
            ++compared;
        }
    }
    for (std::uint64_t power = 1; power < 1'000'000'000'000'000'000u; power *= 10) {
        for (const std::uint64_t s : {power - 1, power, power + 1, 5 * power}) {
            for (int exponent = -80; exponent <= 0; exponent += 3) {
                const ExactBinary value{false, s, exponent};
                ASSERT_EQ(detail::NumberToText(value, ",", true),
                          detail::NumberToText(value, ",", false));
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 80000);
}

TEST(DecimalSeparatorTest, OnePunctuationMarkOrSymbolElseAFullStop) {
    const std::pair<std::string_view, std::string_view> table[] = {
        {",", ","},
        {".", "."},
        {"", "."},
        {"..", "."},
        {", ", "."},
        {"\xD9\xAB", "\xD9\xAB"},  // Arabic decimal separator: one character, two bytes
        {"\xFF", "."},             // not text at all
        {"\xD9", "."},             // a cut UTF-8 sequence
        {"\xC2\xB7", "\xC2\xB7"},  // middle dot
        {"'", "'"},
        {"/", "/"},
        {"\xE2\x80\xA4", "\xE2\x80\xA4"},          // one dot leader
        {"\xEF\xBC\x8C", "\xEF\xBC\x8C"},          // fullwidth comma
        {"\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},  // a symbol beyond the basic plane
        // Characters that would make "0,58" read as another number or as
        // none: control, format and combining characters, digits, letters,
        // signs, dashes and spaces.
        {std::string_view("\0", 1), "."},
        {"\n", "."},
        {"\x7F", "."},
        {"\xC2\x85", "."},      // next line, a C1 control
        {"\xE2\x80\xAE", "."},  // right-to-left override
        {"\xEF\xBB\xBF", "."},  // zero width no-break space (a byte-order mark)
        {"\xE2\x80\x8B", "."},  // zero width space
        {"\xCC\x81", "."},      // combining acute accent
        {"\xE2\x83\x9D", "."},  // combining enclosing circle
        {"0", "."},
        {"9", "."},
        {"\xD9\xA3", "."},  // Arabic-Indic digit three
        {"e", "."},
        {"E", "."},
        {"\xD1\x8F", "."},  // я
        {"-", "."},
        {"+", "."},
        {"\xC2\xB1", "."},      // plus-minus
        {"\xE2\x88\x92", "."},  // minus sign
        {"\xEF\xBC\x8D", "."},  // fullwidth hyphen-minus
        {"\xE2\x80\x94", "."},  // em dash
        {" ", "."},
        {"\xC2\xA0", "."},          // no-break space
        {"\xEE\x80\x80", "."},      // private use
        {"\xF4\x8F\xBF\xBF", "."},  // a noncharacter
        {"\xED\xA0\x80", "."},      // a surrogate, never UTF-8
    };
    for (const auto& [locale, expected] : table) {
        EXPECT_EQ(DecimalSeparatorFromLocale(locale), expected) << locale;
        // The texts it keeps are exactly those that can be a separator.
        EXPECT_EQ(IsDecimalSeparator(locale), std::string_view(locale) == expected) << locale;
    }
}

TEST(DecimalSeparatorTest, AsciiPunctuationLessTheSigns) {
    for (int c = 0; c < 128; ++c) {
        const char text[] = {static_cast<char>(c)};
        const bool punctuation = std::ispunct(c) != 0 && c != '+' && c != '-';
        EXPECT_EQ(IsDecimalSeparator(std::string_view(text, 1)), punctuation) << c;
    }
}

TEST(ComposeDescriptionTest, EightLinesWithNothingAfterTheProductDescription) {
    const ShopSettings settings{"http://s.example", "s.example", "o@s.example", "0-00", "Рамки С"};
    EXPECT_EQ(ComposeDescription("S", "D", "C: ", {"P1\r\n", "P2"}, settings),
              "S\r\n\r\nD\r\nСделать заказ можно по электронной почте: o@s.example\r\nC: "
              "0-00\r\nРамки С - s.example\r\n\r\nP1\r\nP2");
    // A product description ending in CR LF keeps it as the answer's last characters.
    const std::string text = ComposeDescription("S", "D", "C: ", {"P\r\n"}, settings);
    EXPECT_EQ(text.substr(text.size() - 7), "\r\n\r\nP\r\n");
}

TEST(WrappingArithmeticTest, WrapsAtThirtyTwoBits) {
    EXPECT_EQ(WrappingMul(65536, 65536), 0);
    EXPECT_EQ(WrappingMul(50000, 50000), -1794967296);
    EXPECT_EQ(WrappingAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(WrappingMul(9999, 9999), 99980001);
}

}  // namespace
}  // namespace framecalc
