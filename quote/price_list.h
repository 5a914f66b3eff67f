// The shop's price list: every rate of quote/price_rates.h by its role, as
// the decimal text it was given, and as each arithmetic backend's value
// nearest to that decimal, read once when the list is made (reading a
// decimal exactly is slow beside a quote). A list is made whole or not at
// all; it never changes after.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "quote/backends.h"
#include "quote/price_rates.h"

namespace framecalc {

// A rate as a settings file gives it.
struct RateText {
    std::string_view role;
    std::string_view text;
};

// Why a list was refused: the role at fault (as given) and what is wrong.
struct RateFault {
    enum class Kind { UnknownRole, Duplicate, NotADecimal, TooManyDigits };
    Kind kind;
    std::string role;
    std::string Message() const;
};

// Digits a rate may have: whole roubles up to a million, and fractions down
// to a ten-thousandth (a kilogram per metre, a share of a sheet).
inline constexpr std::size_t kRateIntegerDigits = 7;
inline constexpr std::size_t kRateFractionDigits = 4;

class PriceList {
  public:
    // The built-in list: today's prices, made on first use.
    static const PriceList& BuiltIn();

    // The built-in list with `changes` in place of its rates. A role the
    // list does not have, a role given twice, a text that is not a plain
    // decimal (digits, at most one point with digits on both sides: no
    // sign, no exponent, no spaces) or one with more digits than a price
    // list needs is refused, the first fault in the order given.
    static std::variant<PriceList, RateFault> WithChanges(std::span<const RateText> changes);

    // The roles in the order of the list.
    static std::span<const std::string_view> Roles();

    // The decimal text of a role, and whether it is the built-in one;
    // nothing for a role the list does not have.
    const std::string* Text(std::string_view role) const;
    bool IsBuiltIn(std::string_view role) const;

    template <class X>
    const PriceRates<X>& Rates() const {
        return std::get<PriceRates<X>>(*values_);
    }

  private:
    template <class... X>
    struct ValuesOf {
        using type = std::tuple<PriceRates<X>...>;
    };
    template <class... X>
    static ValuesOf<X...> ValuesFor(BackendList<X...>);
    using Values = typename decltype(ValuesFor(Backends{}))::type;

    PriceList() = default;
    void ReadValues();

    std::vector<std::string> texts_;  // in the order of Roles()
    std::vector<bool> builtIn_;
    // Shared by copies: a list never changes once made.
    std::shared_ptr<const Values> values_;
};

// The rates a quote with backend X uses: the shop's list, or the built-in
// one.
template <class X>
const PriceRates<X>& RatesOf(const ShopSettings& shop) {
    return (shop.Prices != nullptr ? *shop.Prices : PriceList::BuiltIn()).Rates<X>();
}

}  // namespace framecalc
