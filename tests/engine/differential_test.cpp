// The native x87 backend and the portable one, operation by operation, on
// millions of random operands built to hit exact ties and near-ties. Both
// must agree to the bit. FRAMECALC_DIFFERENTIAL_OPS and
// FRAMECALC_DIFFERENTIAL_SEED change the count and the seed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>

#include "quote/extended.h"

namespace framecalc {
namespace {

#if FRAMECALC_HAVE_NATIVE_EXTENDED

using N = NativeExtended;
using P = PortableExtended;

std::uint64_t EnvOr(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoull(text, nullptr, 10) : fallback;
}

bool Same(const ExactBinary& a, const ExactBinary& b) {
    if (a.significand == 0 && b.significand == 0) {
        return a.negative == b.negative;
    }
    return a.negative == b.negative && a.significand == b.significand && a.exponent == b.exponent;
}

std::string Show(const ExactBinary& b) {
    char text[64];
    std::snprintf(text, sizeof text, "%s0x%016llx*2^%d", b.negative ? "-" : "",
                  static_cast<unsigned long long>(b.significand), b.exponent);
    return text;
}

class OperandMaker {
  public:
    // Exponents of the operands' last bit from lowest to highest.
    explicit OperandMaker(std::uint64_t seed, int lowest = -90, int highest = 40)
        : rng_(seed), lowest_(lowest), highest_(highest) {}

    std::uint64_t Bits() { return rng_(); }
    int Range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // A significand with a chosen number of significant bits: short ones make
    // products and sums land on ties, long ones on near-ties.
    std::uint64_t Significand() {
        const int bits = Range(1, 64);
        std::uint64_t s = Bits();
        if (bits < 64) {
            s &= (std::uint64_t{1} << bits) - 1;
        }
        s |= std::uint64_t{1} << (bits - 1);
        switch (Range(0, 5)) {
            case 0:
                s |= 1;
                break;  // odd last bit
            case 1:
                s &= ~std::uint64_t{0x7FF};
                s |= 0x400;
                break;  // double tie
            case 2:
                s &= ~std::uint64_t{0x7FF};
                s |= Range(0, 1) ? 0x3FF : 0x401;
                break;
            default:
                break;
        }
        return s;
    }

    // The same value in both backends, built exactly from its parts.
    std::pair<N, P> Value() {
        const std::uint64_t s = Significand();
        const int exponent = Range(lowest_, highest_);
        const bool negative = Range(0, 3) == 0;
        const auto hi = static_cast<std::int64_t>(s >> 32);
        const auto lo = static_cast<std::int64_t>(s & 0xFFFFFFFFu);
        N n = N::FromDyadic(hi, exponent + 32) + N::FromDyadic(lo, exponent);
        P p = P::FromDyadic(hi, exponent + 32) + P::FromDyadic(lo, exponent);
        if (negative) {
            n = N::FromInt(0) - n;
            p = P::FromInt(0) - p;
        }
        return {n, p};
    }

    // An operand for b next to a: half a last place of a, a little more or
    // less, or an unrelated value.
    std::pair<N, P> Partner(const std::pair<N, P>& a) {
        const ExactBinary e = a.second.Decompose();
        if (e.significand == 0 || Range(0, 2) == 0) {
            return Value();
        }
        const int lastPlace = e.exponent + (63 - std::countl_zero(e.significand)) - 63;
        const int shift = Range(-3, 1);
        auto k = static_cast<std::int64_t>(Range(1, 3));
        int exponent = lastPlace + shift;
        if (Range(0, 3) == 0) {
            // Half a last place and a trace 62 places further down: a sum
            // that is only just off a tie, seen only through the places
            // an operand loses when it is aligned.
            k = (std::int64_t{1} << 62) + Range(1, 3);
            exponent = lastPlace - 1 - 62;
        }
        N n = N::FromDyadic(k, exponent);
        P p = P::FromDyadic(k, exponent);
        if (Range(0, 1) == 0) {
            n = N::FromInt(0) - n;
            p = P::FromInt(0) - p;
        }
        return {n, p};
    }

  private:
    std::mt19937_64 rng_;
    int lowest_;
    int highest_;
};

TEST(DifferentialTest, NativeAndPortableAgreeOnEveryOperation) {
    const X87ModeGuard guard;
    const std::uint64_t operations = EnvOr("FRAMECALC_DIFFERENTIAL_OPS", 10'000'000);
    const std::uint64_t seed = EnvOr("FRAMECALC_DIFFERENTIAL_SEED", 20261217);
    OperandMaker make(seed);
    std::uint64_t mismatches = 0;
    std::uint64_t done = 0;
    const auto report = [&](const char* what, const std::string& detail) {
        if (++mismatches <= 20) {
            ADD_FAILURE() << what << " differs after " << done << " operations (seed " << seed
                          << "): " << detail;
        }
    };
    // Doubles at the edges of their range, and of both signs.
    for (const double d : {0.0, -0.0, 0.1, -1.0 / 3, 5e-324, -4.9406564584124654e-322,
                           2.2250738585072014e-308, -1.7976931348623157e308, 9007199254740993.0}) {
        const auto check = [&](const N& n, const P& p) {
            ++done;
            if (!Same(n.Decompose(), p.Decompose())) {
                report("from double", Show(p.Decompose()) + " for " + std::to_string(d));
            }
        };
        check(N::FromDouble(d), P::FromDouble(d));
    }
    // Integers at the edges of int64, and values that round onto them, onto
    // ties or just past them.
    for (const std::int64_t i :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, INT64_MAX, INT64_MIN, INT64_MIN + 1,
          (std::int64_t{1} << 53) + 1, -(std::int64_t{1} << 62) - 3}) {
        ++done;
        const N n = N::FromInt(i);
        const P p = P::FromInt(i);
        if (!Same(n.Decompose(), p.Decompose())) {
            report("from integer", Show(p.Decompose()) + " for " + std::to_string(i));
        }
        for (const int below : {1, 2, 3, 64}) {  // a half, a quarter, ...
            const N nPart = N::FromDyadic(1, -below);
            const P pPart = P::FromDyadic(1, -below);
            for (const auto& [rn, rp] :
                 {std::pair{n + nPart, p + pPart}, std::pair{n - nPart, p - pPart}}) {
                ++done;
                if (rn.RoundToInt64() != rp.RoundToInt64()) {
                    report("round to integer", Show(rp.Decompose()));
                }
            }
        }
    }
    while (done < operations) {
        const auto a = make.Value();
        const auto b = make.Partner(a);
        const auto check = [&](const char* what, const N& n, const P& p) {
            ++done;
            const ExactBinary en = n.Decompose();
            const ExactBinary ep = p.Decompose();
            if (!Same(en, ep)) {
                report(what, "native " + Show(en) + ", portable " + Show(ep) + ", a " +
                                 Show(a.second.Decompose()) + ", b " + Show(b.second.Decompose()));
            }
        };
        check("add", a.first + b.first, a.second + b.second);
        check("subtract", a.first - b.first, a.second - b.second);
        check("multiply", a.first * b.first, a.second * b.second);
        if (!(b.second == P::FromInt(0))) {
            check("divide", a.first / b.first, a.second / b.second);
        }

        ++done;
        const double dn = a.first.ToDouble();
        const double dp = a.second.ToDouble();
        if (std::memcmp(&dn, &dp, sizeof dn) != 0) {
            report("to double", Show(a.second.Decompose()));
        }
        check("from double", N::FromDouble(dn), P::FromDouble(dn));
        ++done;
        // Integers of every size, and values on and around .5 for rounding.
        const auto i = static_cast<std::int64_t>(make.Bits() >> make.Range(0, 63));
        check("from integer", N::FromInt(i), P::FromInt(i));
        const auto halfN = N::FromDyadic(2 * (i >> 2) + 1, -1) + b.first * N::FromDyadic(1, -70);
        const auto halfP = P::FromDyadic(2 * (i >> 2) + 1, -1) + b.second * P::FromDyadic(1, -70);
        check("near half", halfN, halfP);
        for (const auto& [n, p] : {a, std::pair<N, P>{halfN, halfP}}) {
            ++done;
            if (n.RoundToInt64() != p.RoundToInt64()) {
                report("round to integer", Show(p.Decompose()));
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << done << " operations";
    std::printf("%llu operations compared, %llu mismatches\n",
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(mismatches));
}

// The parts of a finite value, or nothing for an infinity or NaN.
template <class X>
std::optional<ExactBinary> PartsOf(const X& x) {
    try {
        return x.Decompose();
    } catch (const std::domain_error&) {
        return std::nullopt;
    }
}

// Near the top of the format, where sums and products overflow to infinity.
// (At the bottom, below 2^-16382, the portable format has no subnormals
// where the x87 has: no quote comes within thousands of binary places of
// either end.)
TEST(DifferentialTest, NativeAndPortableAgreeAtTheTopOfTheRange) {
    const X87ModeGuard guard;
    const std::uint64_t seed = EnvOr("FRAMECALC_DIFFERENTIAL_SEED", 20261218);
    std::uint64_t mismatches = 0;
    std::uint64_t done = 0;
    OperandMaker make(seed, 16290, 16320);  // the last place's exponent; the top is 16383
    for (int i = 0; i < 200'000; ++i) {
        const auto a = make.Value();
        const auto b = make.Partner(a);
        const auto check = [&](const char* what, const N& n, const P& p) {
            ++done;
            const auto en = PartsOf(n);
            const auto ep = PartsOf(p);
            const bool same = en && ep ? Same(*en, *ep) : en.has_value() == ep.has_value();
            if (!same && ++mismatches <= 20) {
                ADD_FAILURE() << what << " differs: native "
                              << (en ? Show(*en) : std::string("not finite")) << ", portable "
                              << (ep ? Show(*ep) : std::string("not finite"));
            }
        };
        check("add", a.first + b.first, a.second + b.second);
        check("subtract", a.first - b.first, a.second - b.second);
        check("multiply", a.first * b.first, a.second * b.second);
        if (!(b.second == P::FromInt(0))) {
            check("divide", a.first / b.first, a.second / b.second);
        }
        check("halve", a.first * N::FromDyadic(3, -2), a.second * P::FromDyadic(3, -2));
    }
    EXPECT_EQ(mismatches, 0u) << "of " << done << " operations";
}

#else

TEST(DifferentialTest, NativeAndPortableAgreeOnEveryOperation) {
    GTEST_SKIP() << "no native x87 backend on this platform";
}

#endif

}  // namespace
}  // namespace framecalc
