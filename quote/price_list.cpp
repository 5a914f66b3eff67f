/*
 * Turns the built-in rates, with a shop's changes in their place, into a checked list of texts and
 * of values for each backend. The order in which ForEachRate visits the rates ties the parts
 * together: the built-in entries, texts_, builtIn_ and the reading of values all go by that
 * position, and IndexOf maps a role to it. WithChanges copies the built-in texts, checks and
 * applies the changes one by one, and converts the texts once all have passed.
 */
#include "quote/price_list.h"

#include <algorithm>
#include <optional>
#include <string>

namespace framecalc {

namespace {

struct BuiltInEntry {
    std::string_view role;
    std::string_view text;
};

// The roles and built-in texts, in the order of ForEachRate.
std::vector<BuiltInEntry> MakeBuiltIn() {
    std::vector<BuiltInEntry> entries;
    // The values in this table are ignored; it only gives ForEachRate something to visit.
    PriceRates<PortableExtended> any{};
    ForEachRate(any, [&](const RateDeclaration& rate, auto&) {
        entries.push_back({rate.role, rate.builtIn});
    });
    return entries;
}

const std::vector<BuiltInEntry>& BuiltInEntries() {
    static const std::vector<BuiltInEntry> entries = MakeBuiltIn();
    return entries;
}

std::vector<std::string_view> MakeRoles() {
    std::vector<std::string_view> roles;
    for (const BuiltInEntry& entry : BuiltInEntries()) {
        roles.push_back(entry.role);
    }
    return roles;
}

std::ptrdiff_t IndexOf(std::string_view role) {
    const auto& entries = BuiltInEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].role == role) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits, then at most one point with digits on both sides.
std::optional<RateFault::Kind> CheckDecimal(std::string_view text) {
    // Without a point, whole is the entire text. With two, as in "1.2.3", the second falls in the
    // fraction and fails the digit test.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), IsDigit);
    };
    if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) {
        return RateFault::Kind::NotADecimal;
    }
    // Leading zeros count for nothing.
    const std::size_t significant =
        whole.size() - std::min(whole.find_first_not_of('0'), whole.size());
    // "0012" counts as 2 digits and "000" as 0, where min replaces npos by the length. Zeros at
    // the end of a fraction do count, so "0.50000" is refused.
    if (significant > kRateIntegerDigits || fraction.size() > kRateFractionDigits) {
        return RateFault::Kind::TooManyDigits;
    }
    return std::nullopt;
}

template <class X>
PriceRates<X> ReadRates(const std::vector<std::string>& texts) {
    [[maybe_unused]] const BackendScope<X> scope;
    PriceRates<X> rates{};
    // Steps through texts as the rates are visited, so texts needs one entry per rate in that same
    // order; a shorter vector would be read past its end.
    std::size_t i = 0;
    ForEachRate(
        rates, [&](const RateDeclaration&, X& rate) { rate = X::FromDecimal(texts[i++].c_str()); });
    return rates;
}

template <class... X>
auto ReadAll(const std::vector<std::string>& texts, BackendList<X...>) {
    return std::tuple<PriceRates<X>...>{ReadRates<X>(texts)...};
}

}  // namespace

std::string RateFault::Message() const {
    switch (kind) {
        case Kind::UnknownRole:
            return "no rate is called " + role;
        case Kind::Duplicate:
            return role + " is given twice";
        case Kind::NotADecimal:
            return role + " is not a decimal number such as 120 or 0.05";
        case Kind::TooManyDigits:
            return role + " has more digits than a price list needs (at most " +
                   std::to_string(kRateIntegerDigits) + " before the point and " +
                   std::to_string(kRateFractionDigits) + " after it)";
    }
    return role;
}

const PriceList& PriceList::BuiltIn() {
    static const PriceList list = [] {
        // No changes means no fault to return, so std::get finds a PriceList.
        auto made = WithChanges({});
        return std::get<PriceList>(std::move(made));
    }();
    return list;
}

std::variant<PriceList, RateFault> PriceList::WithChanges(std::span<const RateText> changes) {
    const auto& entries = BuiltInEntries();
    PriceList list;
    for (const BuiltInEntry& entry : entries) {
        list.texts_.emplace_back(entry.text);
    }
    list.builtIn_.assign(entries.size(), true);
    for (const RateText& change : changes) {
        const std::ptrdiff_t index = IndexOf(change.role);
        if (index < 0) {
            return RateFault{RateFault::Kind::UnknownRole, std::string(change.role)};
        }
        const auto at = static_cast<std::size_t>(index);
        // A cleared flag marks a role already changed in this call, even if its new text equals
        // the built-in one.
        if (!list.builtIn_[at]) {
            return RateFault{RateFault::Kind::Duplicate, std::string(change.role)};
        }
        if (const auto fault = CheckDecimal(change.text)) {
            return RateFault{*fault, std::string(change.role)};
        }
        list.texts_[at] = std::string(change.text);
        list.builtIn_[at] = false;
    }
    // Has to follow the last change, since the values are read from texts_; Rates() dereferences
    // values_, which is null until then.
    list.ReadValues();
    return list;
}

void PriceList::ReadValues() {
    values_ = std::make_shared<const Values>(ReadAll(texts_, Backends{}));
}

std::span<const std::string_view> PriceList::Roles() {
    static const std::vector<std::string_view> roles = MakeRoles();
    return roles;
}

const std::string* PriceList::Text(std::string_view role) const {
    const std::ptrdiff_t index = IndexOf(role);
    return index < 0 ? nullptr : &texts_[static_cast<std::size_t>(index)];
}

bool PriceList::IsBuiltIn(std::string_view role) const {
    const std::ptrdiff_t index = IndexOf(role);
    // False both for a changed rate and for an unknown role; Text tells them apart.
    return index >= 0 && builtIn_[static_cast<std::size_t>(index)];
}

}  // namespace framecalc
