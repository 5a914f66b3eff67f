// The double-extended arithmetic of the quotes: every +, -, x and / rounded
// to a 64-bit significand with ties to even, stores rounded to double with
// ties to even, integer rounding with ties to even.
//
// Two backends give exactly the same results:
//  - NativeExtended: the x87 `long double`, where the compiler gives that
//    format and the FPU's precision control can be trusted to say 64 bits.
//  - PortableExtended: Boost.Multiprecision cpp_bin_float with a 64-bit
//    binary significand, on every platform.
// quote/backends.h lists them and says which one the build quotes with.
#pragma once

#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>

#include <boost/multiprecision/cpp_bin_float.hpp>

#include "quote/numeric.h"

// Native only where the compiler gives the x87 format and threads start
// with 64-bit precision: x86-64 GCC or Clang on Linux and the BSDs. Never
// MSVC (no 80-bit long double), never Windows (53-bit precision by default).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_MSC_VER) &&     \
    !defined(_WIN32) && !defined(__ANDROID__) &&                                                  \
    (defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__) || \
     defined(__DragonFly__)) &&                                                                   \
    LDBL_MANT_DIG == 64
#define FRAMECALC_HAVE_NATIVE_EXTENDED 1
#else
#define FRAMECALC_HAVE_NATIVE_EXTENDED 0
#endif

// Fast-math lets the compiler reassociate and contract the formulas, which
// changes prices; the engine must never be built with it.
#if defined(__FAST_MATH__)
#error "the quote engine must not be compiled with -ffast-math"
#endif

namespace framecalc {

namespace detail {

// Rounds significand * 2^exponent (significand with its top bit set, or 0)
// to the nearest double, ties to even, including the subnormal range.
double RoundToDouble(bool negative, std::uint64_t significand, int exponent);

// Ties-to-even rounding of a value to an integer, from its floor and the
// exact difference value - floor; independent of any rounding mode.
// Saturates at the int64 range.
template <class X>
std::int64_t RoundTiesToEven(const X& value) {
    const X lower = value.Floor();
    if (!(lower < X::FromInt(INT64_MAX)) || lower < X::FromInt(INT64_MIN)) {
        return lower < X::FromInt(0) ? INT64_MIN : INT64_MAX;
    }
    const X frac = value - lower;  // exact: value and lower share their high bits
    const X half = X::FromDyadic(1, -1);
    std::int64_t n = lower.ToInt64Exact();
    if (half < frac || (frac == half && (n & 1) != 0)) {
        ++n;
    }
    return n;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Portable backend.
class PortableExtended {
  public:
    using Float = boost::multiprecision::number<
        boost::multiprecision::backends::cpp_bin_float<
            64, boost::multiprecision::backends::digit_base_2, void, std::int16_t, -16382, 16383>,
        boost::multiprecision::et_off>;

    static constexpr std::string_view kName = "portable";

    PortableExtended() = default;

    static PortableExtended FromInt(std::int64_t v);
    // A double is no whole number: it would be cut without a word.
    template <std::floating_point T>
    static PortableExtended FromInt(T) = delete;
    // Exact, as every double is an extended value.
    static PortableExtended FromDouble(double v);
    // significand * 2^exponent, exact when the significand fits in 64 bits.
    static PortableExtended FromDyadic(std::int64_t significand, int exponent) {
        return PortableExtended(ldexp(Float(significand), exponent));
    }
    // The extended value nearest to a decimal text such as "1.15".
    static PortableExtended FromDecimal(const char* text);

    friend PortableExtended operator+(const PortableExtended& a, const PortableExtended& b);
    friend PortableExtended operator-(const PortableExtended& a, const PortableExtended& b) {
        return PortableExtended(a.v_ - b.v_);
    }
    friend PortableExtended operator*(const PortableExtended& a, const PortableExtended& b);
    friend PortableExtended operator/(const PortableExtended& a, const PortableExtended& b);
    friend bool operator<(const PortableExtended& a, const PortableExtended& b) {
        return a.v_ < b.v_;
    }
    friend bool operator==(const PortableExtended& a, const PortableExtended& b) {
        return a.v_ == b.v_;
    }

    // Rounded to the nearest double, ties to even.
    double ToDouble() const;
    // Nearest integer, ties to even; saturates outside the int64 range.
    std::int64_t RoundToInt64() const;
    PortableExtended Floor() const { return PortableExtended(floor(v_)); }
    // Only for values already known to be integers inside the int64 range.
    std::int64_t ToInt64Exact() const;
    ExactBinary Decompose() const;

  private:
    explicit PortableExtended(Float v) : v_(std::move(v)) {}
    Float v_;
};

#if FRAMECALC_HAVE_NATIVE_EXTENDED
// ---------------------------------------------------------------------------
// Native backend: the x87 80-bit format. Exact only while the FPU's precision
// control says 64 bits and its rounding control says nearest; a
// X87ModeGuard makes sure of both around every quote.
class NativeExtended {
  public:
    static constexpr std::string_view kName = "native";

    NativeExtended() = default;

    static NativeExtended FromInt(std::int64_t v) {
        return NativeExtended(static_cast<long double>(v));
    }
    template <std::floating_point T>
    static NativeExtended FromInt(T) = delete;
    static NativeExtended FromDouble(double v) { return NativeExtended(v); }
    static NativeExtended FromDyadic(std::int64_t significand, int exponent) {
        return NativeExtended(std::ldexp(static_cast<long double>(significand), exponent));
    }
    static NativeExtended FromDecimal(const char* text);

    friend NativeExtended operator+(NativeExtended a, NativeExtended b) {
        return NativeExtended(a.v_ + b.v_);
    }
    friend NativeExtended operator-(NativeExtended a, NativeExtended b) {
        return NativeExtended(a.v_ - b.v_);
    }
    friend NativeExtended operator*(NativeExtended a, NativeExtended b) {
        return NativeExtended(a.v_ * b.v_);
    }
    friend NativeExtended operator/(NativeExtended a, NativeExtended b) {
        return NativeExtended(a.v_ / b.v_);
    }
    friend bool operator<(NativeExtended a, NativeExtended b) { return a.v_ < b.v_; }
    friend bool operator==(NativeExtended a, NativeExtended b) { return a.v_ == b.v_; }

    double ToDouble() const { return static_cast<double>(v_); }
    // The x87 unit rounds to nearest, ties to even, while a X87ModeGuard
    // holds, so its own conversion is the rounding: no change of its
    // rounding control, which costs more than the rest of a quote's
    // arithmetic. Saturates as RoundTiesToEven does.
    std::int64_t RoundToInt64() const {
        if (!(v_ < static_cast<long double>(INT64_MAX)) ||
            v_ < static_cast<long double>(INT64_MIN)) {
            return v_ < 0 ? INT64_MIN : INT64_MAX;
        }
        std::int64_t n = 0;
        __asm__("fistpll %0" : "=m"(n) : "t"(v_) : "st");
        return n;
    }
    NativeExtended Floor() const { return NativeExtended(std::floor(v_)); }
    std::int64_t ToInt64Exact() const { return static_cast<std::int64_t>(v_); }
    ExactBinary Decompose() const;

  private:
    explicit NativeExtended(long double v) : v_(v) {}
    long double v_ = 0;
};

// Puts the x87 unit in 64-bit precision and round-to-nearest for its
// lifetime when it is not already, and puts the old mode back afterwards.
class X87ModeGuard {
  public:
    X87ModeGuard();
    ~X87ModeGuard();
    X87ModeGuard(const X87ModeGuard&) = delete;
    X87ModeGuard& operator=(const X87ModeGuard&) = delete;

    // The precision and rounding bits of the current x87 control word say
    // 64-bit significand and round to nearest.
    static bool ModeIsExact();

  private:
    std::uint16_t saved_ = 0;
    bool changed_ = false;
};
#endif

}  // namespace framecalc
