#include "quote/extended.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/multiprecision/cpp_int.hpp>

namespace framecalc {

namespace {
// std::bit_cast, which the WebAssembly build's C++ library lacks.
template <class To, class From>
To BitCast(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}
}  // namespace

namespace detail {

double RoundToDouble(bool negative, std::uint64_t significand, int exponent) {
    if (significand == 0) {
        return negative ? -0.0 : 0.0;
    }
    const int lead = std::countl_zero(significand);
    significand <<= lead;
    exponent -= lead;
    // Now significand is in [2^63, 2^64) and the value in [2^top, 2^(top+1)).
    const int top = exponent + 63;
    int drop = 11;  // 64 - 53 significand bits
    if (top < -1022) {
        drop += -1022 - top;  // subnormal: the last place is 2^-1074
    }
    std::uint64_t kept = 0;
    bool roundUp = false;
    if (drop < 64) {
        kept = significand >> drop;
        const std::uint64_t rest = significand & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        roundUp = rest > half || (rest == half && (kept & 1) != 0);
    } else if (drop == 64) {
        // Only the rounding bit remains: the value is at least half the
        // smallest subnormal; the exact half goes to even, which is zero.
        roundUp = significand > (std::uint64_t{1} << 63);
    }
    if (roundUp) {
        ++kept;
    }
    // kept x 2^scale is exact. A quote's amounts are far from both ends of
    // the double range, where the power of two is itself a normal double
    // and one multiplication gives it; ldexp (a library call) is kept for
    // the ends.
    const int scale = exponent + drop;
    const double magnitude =
        scale >= -1022 && scale <= 1023 - 53
            ? static_cast<double>(kept) *
                  BitCast<double>(static_cast<std::uint64_t>(scale + 1023) << 52)
            : std::ldexp(static_cast<double>(kept), scale);
    return negative ? -magnitude : magnitude;
}

}  // namespace detail

namespace {

using boost::multiprecision::cpp_int;

// The 64-bit binary value nearest to a plain decimal text ("1.15", "0.08",
// "100"), ties to even, as significand and exponent. Computed with exact
// integers, so that no library's decimal conversion has a say in it.
ExactBinary NearestBinary64(const char* text) {
    cpp_int digits = 0;
    int fractionDigits = 0;
    bool seenPoint = false;
    bool seenDigit = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '.' && !seenPoint) {
            seenPoint = true;
        } else if (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
            digits = digits * 10 + (*p - '0');
            seenDigit = true;
            if (seenPoint) {
                ++fractionDigits;
            }
        } else {
            throw std::invalid_argument(std::string("not a plain decimal: ") + text);
        }
    }
    if (!seenDigit) {
        throw std::invalid_argument(std::string("not a plain decimal: ") + text);
    }
    if (digits == 0) {
        return {};
    }
    const cpp_int denominator = boost::multiprecision::pow(cpp_int(10), fractionDigits);
    // Choose a binary scale s so that digits * 2^s / denominator lies in
    // [2^63, 2^64): the integer quotient is then the significand before
    // rounding. The first guess lands in (2^62, 2^64); one step mends it.
    int scale = 63 - static_cast<int>(msb(digits)) + static_cast<int>(msb(denominator));
    cpp_int numerator;
    cpp_int divisor;
    cpp_int quotient;
    const auto divide = [&] {
        numerator = scale >= 0 ? cpp_int(digits << scale) : digits;
        divisor = scale >= 0 ? denominator : cpp_int(denominator << -scale);
        quotient = numerator / divisor;
    };
    divide();
    if (quotient < (cpp_int(1) << 63)) {
        ++scale;
        divide();
    }
    const cpp_int remainder = numerator - quotient * divisor;
    const cpp_int twice = remainder * 2;
    if (twice > divisor || (twice == divisor && (quotient & 1) != 0)) {
        ++quotient;
    }
    if (quotient == (cpp_int(1) << 64)) {
        quotient >>= 1;
        --scale;
    }
    ExactBinary result;
    result.significand = quotient.convert_to<std::uint64_t>();
    result.exponent = -scale;
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
PortableExtended PortableExtended::FromDecimal(const char* text) {
    const ExactBinary b = NearestBinary64(text);
    // Two halves keep each piece inside int64 while staying exact.
    const Float high =
        ldexp(Float(static_cast<std::int64_t>(b.significand >> 32)), b.exponent + 32);
    const Float low =
        ldexp(Float(static_cast<std::int64_t>(b.significand & 0xFFFFFFFFu)), b.exponent);
    return PortableExtended(high + low);
}

namespace {
// significand x 2^exponent, the significand not zero, as the backend keeps
// it: the top bit of its 64 set.
PortableExtended::Float FromParts(bool negative, std::uint64_t significand, int exponent) {
    const int lead = std::countl_zero(significand);
    PortableExtended::Float result;
    auto& backend = result.backend();
    backend.bits() = significand << lead;
    backend.exponent() = static_cast<std::int16_t>(exponent + 63 - lead);
    backend.sign() = negative;
    return result;
}
}  // namespace

// Boost's own conversions go through frexp and ldexp or a general integer
// path; a double's bits, or an integer's, give the significand and exponent
// at once.
PortableExtended PortableExtended::FromDouble(double v) {
    const auto bits = BitCast<std::uint64_t>(v);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    const bool negative = (bits >> 63) != 0;
    // Not through Float(v): its check words its error through iostreams.
    if (biased == 0x7FF) {
        const Float special = significand != 0 ? std::numeric_limits<Float>::quiet_NaN()
                                               : std::numeric_limits<Float>::infinity();
        return PortableExtended(negative ? Float(-special) : special);
    }
    if (biased == 0 && significand == 0) {
        return PortableExtended(negative ? Float(-Float()) : Float());
    }
    const int exponent = biased == 0 ? -1074 : biased - 1075;  // v = significand x 2^exponent
    if (biased != 0) {
        significand |= std::uint64_t{1} << 52;
    }
    return PortableExtended(FromParts(negative, significand, exponent));
}

PortableExtended PortableExtended::FromInt(std::int64_t v) {
    if (v == 0) {
        return PortableExtended(Float());
    }
    const auto magnitude =
        v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return PortableExtended(FromParts(v < 0, magnitude, 0));
}

// Most of a quote's operations are products and quotients of two ordinary
// values and sums of two of the same sign, whose result stays ordinary. For
// those, a 128-bit intermediate rounded once to 64 bits with ties to even is
// exactly what Boost's general path gives, at a fraction of its cost. Zeros,
// infinities, NaN, differences and results beyond the exponent range take
// that path.
namespace {

using PortableBackend = PortableExtended::Float::backend_type;

// Neither zero, infinite nor NaN: value = bits x 2^(exponent - 63), with the
// top bit of bits set.
bool IsOrdinary(const PortableBackend& x) {
    return x.exponent() <= PortableBackend::max_exponent;
}

std::uint64_t BitsOf(const PortableBackend& x) {
    std::uint64_t bits = 0;
    eval_convert_to(&bits, x.bits());
    return bits;
}

// high:low x 2^(exponent - 63 - 64), high with its top bit set, rounded to
// 64 bits with ties to even; nothing where the result leaves the exponent
// range. The callers' low is exact, or stands for bits so far below high's
// last place that only its size against a half matters.
std::optional<PortableExtended::Float> Rounded(bool negative, std::uint64_t high, std::uint64_t low,
                                               int exponent) {
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    if ((low > kHalf || (low == kHalf && (high & 1) != 0)) && ++high == 0) {
        high = kHalf;  // rounded up to the next power of two
        ++exponent;
    }
    if (exponent < PortableBackend::min_exponent || exponent > PortableBackend::max_exponent) {
        return std::nullopt;
    }
    PortableExtended::Float result;
    PortableBackend& r = result.backend();
    r.bits() = high;
    r.exponent() = static_cast<PortableBackend::exponent_type>(exponent);
    r.sign() = negative;
    return result;
}

}  // namespace

PortableExtended operator*(const PortableExtended& a, const PortableExtended& b) {
    const PortableBackend& x = a.v_.backend();
    const PortableBackend& y = b.v_.backend();
    if (IsOrdinary(x) && IsOrdinary(y)) {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        detail::Multiply64(BitsOf(x), BitsOf(y), high, low);
        int exponent = x.exponent() + y.exponent() + 1;
        if ((high >> 63) == 0) {  // a product of 127 bits
            high = (high << 1) | (low >> 63);
            low <<= 1;
            --exponent;
        }
        if (auto product = Rounded(x.sign() != y.sign(), high, low, exponent)) {
            return PortableExtended(*product);
        }
    }
    return PortableExtended(a.v_ * b.v_);
}

PortableExtended operator+(const PortableExtended& a, const PortableExtended& b) {
    const PortableBackend* x = &a.v_.backend();
    const PortableBackend* y = &b.v_.backend();
    if (IsOrdinary(*x) && IsOrdinary(*y) && x->sign() == y->sign()) {
        if (x->exponent() < y->exponent()) {
            std::swap(x, y);
        }
        // x's bits as high:0, plus y's shifted right by the exponents'
        // difference. Up to 64 places that is exact in 128 bits; beyond, y
        // is less than half of x's last place and only rounds down, so its
        // lost bits do not count.
        const int shift = x->exponent() - y->exponent();
        const std::uint64_t xBits = BitsOf(*x);
        const std::uint64_t yBits = BitsOf(*y);
        std::uint64_t high = xBits;
        std::uint64_t low = 0;
        if (shift < 64) {
            high += yBits >> shift;
            low = shift == 0 ? 0 : yBits << (64 - shift);
        } else if (shift < 128) {
            low = yBits >> (shift - 64);
        }
        int exponent = x->exponent();
        if (high < xBits) {  // the sum carried out of 64 bits; low's last bit is 0
            low = (low >> 1) | (high << 63);
            high = (high >> 1) | (std::uint64_t{1} << 63);
            ++exponent;
        }
        if (auto sum = Rounded(x->sign(), high, low, exponent)) {
            return PortableExtended(*sum);
        }
    }
    return PortableExtended(a.v_ + b.v_);
}

PortableExtended operator/(const PortableExtended& a, const PortableExtended& b) {
#ifdef __SIZEOF_INT128__
    const PortableBackend& x = a.v_.backend();
    const PortableBackend& y = b.v_.backend();
    if (IsOrdinary(x) && IsOrdinary(y)) {
        // x's bits over y's lie in (1/2, 2): x's bits shifted up by 63 places
        // when they are at least y's, else by 64, give a 64-bit quotient with
        // its top bit set. The remainder, against half of y's bits, is all
        // the rounding needs (a quotient of two such values is never a tie).
        const std::uint64_t xBits = BitsOf(x);
        const std::uint64_t yBits = BitsOf(y);
        const bool shortShift = xBits >= yBits;
        const detail::Uint128 numerator = static_cast<detail::Uint128>(xBits)
                                          << (shortShift ? 63 : 64);
        const auto quotient = static_cast<std::uint64_t>(numerator / yBits);
        const auto remainder = static_cast<std::uint64_t>(numerator) - quotient * yBits;
        // Stands for the bits below the quotient's last place: zero, less
        // than half of it, half, or more.
        constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
        const std::uint64_t below = remainder == 0                   ? 0
                                    : remainder < yBits - remainder  ? 1
                                    : remainder == yBits - remainder ? kHalf
                                                                     : kHalf + 1;
        const int exponent = x.exponent() - y.exponent() - (shortShift ? 0 : 1);
        if (auto result = Rounded(x.sign() != y.sign(), quotient, below, exponent)) {
            return PortableExtended(*result);
        }
    }
#endif
    return PortableExtended(a.v_ / b.v_);
}

// Read from the bits rather than through convert_to, whose range check
// words its error through iostreams: that alone was a sixth of the
// WebAssembly module, for a path these integers never take.
std::int64_t PortableExtended::ToInt64Exact() const {
    const PortableBackend& x = v_.backend();
    if (!IsOrdinary(x) || x.exponent() < 0) {
        return 0;  // an integer below one in magnitude
    }
    const std::uint64_t magnitude = BitsOf(x) >> (63 - x.exponent());
    return x.sign() ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

std::int64_t PortableExtended::RoundToInt64() const {
    const PortableBackend& x = v_.backend();
    if (!IsOrdinary(x)) {
        return detail::RoundTiesToEven(*this);  // zeros, infinities and NaN
    }
    // |value| = bits x 2^(exponent - 63): below one half it rounds to 0, from
    // 2^63 on it saturates. Ties to even are the same on both sides of zero,
    // so the magnitude rounds as the value does.
    const int exponent = x.exponent();
    if (exponent < -1) {
        return 0;
    }
    if (exponent >= 63) {
        return x.sign() ? INT64_MIN : INT64_MAX;
    }
    const std::uint64_t bits = BitsOf(x);
    const int shift = 63 - exponent;  // the units' place: 1 to 64 bits up
    std::uint64_t whole = shift == 64 ? 0 : bits >> shift;
    const std::uint64_t rest = shift == 64 ? bits : bits & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) {
        ++whole;
    }
    if (whole > static_cast<std::uint64_t>(INT64_MAX)) {  // 2^63: only -2^63 is an int64
        return x.sign() ? INT64_MIN : INT64_MAX;
    }
    return x.sign() ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
}

ExactBinary PortableExtended::Decompose() const {
    using Backend = Float::backend_type;
    const Backend& b = v_.backend();
    ExactBinary result;
    if (b.exponent() == Backend::exponent_zero) {
        result.negative = b.sign();
        return result;
    }
    if (b.exponent() == Backend::exponent_infinity || b.exponent() == Backend::exponent_nan) {
        throw std::domain_error("not a finite value");
    }
    result.negative = b.sign();
    result.significand = BitsOf(b);
    result.exponent = static_cast<int>(b.exponent()) - 63;
    return result;
}

double PortableExtended::ToDouble() const {
    const ExactBinary b = Decompose();
    return detail::RoundToDouble(b.negative, b.significand, b.exponent);
}

#if FRAMECALC_HAVE_NATIVE_EXTENDED
// ---------------------------------------------------------------------------
NativeExtended NativeExtended::FromDecimal(const char* text) {
    const ExactBinary b = NearestBinary64(text);
    return NativeExtended(std::ldexp(static_cast<long double>(b.significand), b.exponent));
}

ExactBinary NativeExtended::Decompose() const {
    if (!std::isfinite(v_)) {
        throw std::domain_error("not a finite value");
    }
    // The x87 format keeps its whole 64-bit significand, the leading bit
    // included, beside a 15-bit biased exponent and the sign: read them as
    // they are rather than through frexp and ldexp.
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&significand, &v_, sizeof significand);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&v_) + 8,
                sizeof signAndExponent);
    ExactBinary result;
    result.negative = (signAndExponent & 0x8000) != 0;
    if (significand == 0) {
        return result;
    }
    const int biased = signAndExponent & 0x7FFF;
    const int lead = std::countl_zero(significand);  // not 0 only below the normal range
    result.significand = significand << lead;
    result.exponent = std::max(biased, 1) - 16383 - 63 - lead;
    return result;
}

namespace {
constexpr std::uint16_t kPrecisionMask = 0x0300;  // 11: 64-bit significand
constexpr std::uint16_t kRoundingMask = 0x0C00;   // 00: round to nearest

std::uint16_t ReadControlWord() {
    std::uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw) : : "memory");
    return cw;
}

void WriteControlWord(std::uint16_t cw) {
    __asm__ volatile("fldcw %0" : : "m"(cw) : "memory");
}

bool IsExact(std::uint16_t cw) {
    return (cw & kPrecisionMask) == kPrecisionMask && (cw & kRoundingMask) == 0;
}
}  // namespace

X87ModeGuard::X87ModeGuard() : saved_(ReadControlWord()) {
    if (!IsExact(saved_)) {
        WriteControlWord(static_cast<std::uint16_t>((saved_ | kPrecisionMask) & ~kRoundingMask));
        changed_ = true;
    }
}

X87ModeGuard::~X87ModeGuard() {
    if (changed_) {
        WriteControlWord(saved_);
    }
}

bool X87ModeGuard::ModeIsExact() {
    return IsExact(ReadControlWord());
}
#endif

}  // namespace framecalc
