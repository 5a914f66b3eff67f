// The arithmetic backends on their own: constants, rounding of every kind.
#include <gtest/gtest.h>

#include "backends.h"

#include <cmath>

#include "quote/extended.h"
#include "quote/numeric.h"

namespace framecalc {
namespace {

template <class X>
class ExtendedTest : public testing::Test {};

// Each TYPED_TEST of this suite runs once per backend in the list, with TypeParam as the backend.
TYPED_TEST_SUITE(ExtendedTest, test::ExtendedBackends);

TYPED_TEST(ExtendedTest, DecimalConstantsAreTheNearestExtendedValues) {
    using X = TypeParam;
    // A value is significand * 2^exponent with the top bit of the significand set, which leaves
    // one form per value: 0.5 is 2^63 * 2^-64.
    const struct {
        const char* decimal;
        std::uint64_t significand;
        int exponent;
    } table[] = {
        {"1.15", 0x9333333333333333u, -63},  // below 1.15
        {"0.01", 0xA3D70A3D70A3D70Au, -70},  // below 0.01
        {"0.08", 0xA3D70A3D70A3D70Au, -67},  // below 0.08
        {"0.05", 0xCCCCCCCCCCCCCCCDu, -68},  // above 0.05
        {"0.2", 0xCCCCCCCCCCCCCCCDu, -66},  {"2.9", 0xB99999999999999Au, -62},
        {"0.5", 0x8000000000000000u, -64},  {"100", 0xC800000000000000u, -57},
    };
    for (const auto& row : table) {
        const ExactBinary b = X::FromDecimal(row.decimal).Decompose();
        EXPECT_FALSE(b.negative) << row.decimal;
        EXPECT_EQ(b.significand, row.significand) << row.decimal;
        EXPECT_EQ(b.exponent, row.exponent) << row.decimal;
    }
}

TYPED_TEST(ExtendedTest, OperationsRoundToSixtyFourBitsTiesToEven) {
    using X = TypeParam;
    const X one = X::FromInt(1);
    // 2^63 + 1 needs 64 bits: exact. Adding 1/2 makes a tie between
    // 2^63 + 1 and 2^63 + 2: the even significand wins.
    const X big = X::FromDyadic(1, 63) + one;
    EXPECT_EQ((big + X::FromDyadic(1, -1)).Decompose().significand, 0x8000000000000002u);
    // 2^64 - 1 is exact; + 1/2 ties between it and 2^64: 2^64 is even.
    const X allOnes = X::FromDyadic(INT64_MAX, 1) + one;
    // INT64_MAX * 2 is 2^64 - 2, so adding one fills all 64 bits without rounding.
    EXPECT_EQ(allOnes.Decompose().significand, 0xFFFFFFFFFFFFFFFFu);
    const ExactBinary up = (allOnes + X::FromDyadic(1, -1)).Decompose();
    // Rounding up carries out of the 64 bits, so 2^64 must come back as 2^63 * 2^1, with the
    // exponent one higher.
    EXPECT_EQ(up.significand, 0x8000000000000000u);
    EXPECT_EQ(up.exponent, 1);
    // 1/3 rounds up in its last place.
    const ExactBinary third = (one / X::FromInt(3)).Decompose();
    // 2^65 / 3 leaves a remainder of 2, so the discarded part is two thirds of a last place and
    // the final A becomes B.
    EXPECT_EQ(third.significand, 0xAAAAAAAAAAAAAAABu);
    EXPECT_EQ(third.exponent, -65);
    // (2^32 + 1)^2 = 2^64 + 2^33 + 1 needs 65 bits; the last place is now 2,
    // so the 1 is an exact tie and the even significand wins.
    const X m = X::FromInt((std::int64_t{1} << 32) + 1);
    EXPECT_EQ((m * m).Decompose().significand, 0x8000000100000000u);
}

TYPED_TEST(ExtendedTest, ToDoubleRoundsOnceTiesToEven) {
    using X = TypeParam;
    const X one = X::FromInt(1);
    // The gap between 1 and the next double, so 2^-53 is exactly half of it.
    const double ulp = std::ldexp(1.0, -52);
    // In the third row 2^-63 is the last place of an extended 1, so the sum is still exact.
    // Rounding it to fewer bits before the final step would drop that trace, leave a tie and give
    // 1 instead of 1 + ulp. The subnormal rows have fewer bits to round to: 3 * 2^-1076 is three
    // quarters of the smallest subnormal and goes up to it.
    const struct {
        X value;
        double expected;
    } table[] = {
        {one + X::FromDyadic(1, -53), 1.0},                                // tie: even is 1
        {one + X::FromDyadic(3, -53), 1.0 + 2 * ulp},                      // tie: even is up
        {one + X::FromDyadic(1, -53) + X::FromDyadic(1, -63), 1.0 + ulp},  // just above half
        {one + X::FromDyadic(1, -54), 1.0},
        {X::FromInt(0) - one - X::FromDyadic(1, -53), -1.0},
        {X::FromDecimal("0.205"), 0.205},
        {X::FromDyadic(1, -1074), std::ldexp(1.0, -1074)},  // smallest subnormal
        {X::FromDyadic(1, -1075), 0.0},                     // half of it: ties to even 0
        {X::FromDyadic(3, -1076), std::ldexp(1.0, -1074)},  // above half
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.value.ToDouble(), row.expected);
    }
}

TYPED_TEST(ExtendedTest, RoundToInt64TiesToEvenAndSaturates) {
    using X = TypeParam;
    // Near 2^62 the last place of an extended value is 1/2, so both halves there are held exactly
    // and are true ties: 2^62 + 3/2 lies between an odd and an even integer and goes up to 2^62 +
    // 2. 10^21 is beyond 2^63, so it gives the nearest end of the int64 range.
    const struct {
        X value;
        std::int64_t expected;
    } table[] = {
        {X::FromDecimal("0.5"), 0},
        {X::FromDecimal("1.5"), 2},
        {X::FromDecimal("2.5"), 2},
        {X::FromDecimal("2.4999999999"), 2},
        {X::FromDecimal("2.5000000001"), 3},
        {X::FromInt(0) - X::FromDecimal("0.5"), 0},
        {X::FromInt(0) - X::FromDecimal("1.5"), -2},
        {X::FromInt(0) - X::FromDecimal("2.5"), -2},
        {X::FromInt(0) - X::FromDecimal("2.6"), -3},
        {X::FromDyadic(1, 62) + X::FromDyadic(1, -1), std::int64_t{1} << 62},
        {X::FromDyadic(1, 62) + X::FromDyadic(3, -1), (std::int64_t{1} << 62) + 2},
        {X::FromDecimal("1000000000000000000000"), INT64_MAX},
        {X::FromInt(0) - X::FromDecimal("1000000000000000000000"), INT64_MIN},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.value.RoundToInt64(), row.expected);
    }
}

TEST(RoundToDoubleTest, HandlesUnnormalisedSignificands) {
    EXPECT_EQ(detail::RoundToDouble(false, 1, 0), 1.0);
    EXPECT_EQ(detail::RoundToDouble(true, 3, -1), -1.5);
    EXPECT_EQ(detail::RoundToDouble(false, 0, 100), 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit shows that a zero keeps its sign.
    EXPECT_TRUE(std::signbit(detail::RoundToDouble(true, 0, 0)));
    // 2^1024 is just past the largest double and becomes infinity; 2^-2000 is far below half the
    // smallest subnormal and becomes zero.
    EXPECT_EQ(detail::RoundToDouble(false, 1, 1024), HUGE_VAL);
    EXPECT_EQ(detail::RoundToDouble(false, 1, -2000), 0.0);
}

#if FRAMECALC_HAVE_NATIVE_EXTENDED
TEST(X87ModeGuardTest, RestoresTheCallersModeAndComputesExactlyMeanwhile) {
    // Put the unit in 53-bit precision, as Windows threads start, and check
    // that a quote still gets the 64-bit result.
    std::uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    // Bits 8 and 9 of the control word select the precision; 10 binary there means 53 bits. The
    // other bits stay as they were.
    const std::uint16_t doublePrecision = static_cast<std::uint16_t>((cw & ~0x0300) | 0x0200);
    __asm__ volatile("fldcw %0" : : "m"(doublePrecision));
    EXPECT_FALSE(X87ModeGuard::ModeIsExact());
    {
        // The inner scope makes the guard's destructor run before the control word is read again
        // below.
        const X87ModeGuard guard;
        EXPECT_TRUE(X87ModeGuard::ModeIsExact());
        const auto third = (NativeExtended::FromInt(1) / NativeExtended::FromInt(3)).Decompose();
        // In 53-bit precision the low 11 bits would be zero and the significand would end in A800.
        EXPECT_EQ(third.significand, 0xAAAAAAAAAAAAAAABu);
    }
    std::uint16_t after = 0;
    __asm__ volatile("fnstcw %0" : "=m"(after));
    // The guard must put back the mode it found, here the 53-bit one, not a fixed default.
    EXPECT_EQ(after, doublePrecision);
    // The control word belongs to the thread, so without this later tests would run in 53-bit
    // precision. The check after it needs the thread to have entered the test in the exact mode.
    __asm__ volatile("fldcw %0" : : "m"(cw));
    EXPECT_TRUE(X87ModeGuard::ModeIsExact());
}
#endif

}  // namespace
}  // namespace framecalc
