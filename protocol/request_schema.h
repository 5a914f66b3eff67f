// The fields of each request as the front ends read them: the key they are
// written with, the member they fill, what kind of value they take and the
// person mode's option that gives them, all from the request's declaration
// (quote/quote.h). Every reader walks these tables, so a field declared
// there reaches the JSON Lines reader, the person mode's options and the
// golden cases at once; the forms must then give it a section
// (form/tab_forms.h checks that they do).
//
// The defaults are the request's own member initializers (the window's
// values at start-up); a flag whose default follows from the other fields
// carries the rule instead, and a reader applies it when the key is absent.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "protocol/named_values.h"
#include "quote/quote.h"

namespace framecalc {

// The person mode's option that gives a field (without the leading "--")
// and its one-line help.
struct PersonOption {
    std::string_view option;
    std::string_view about;
};

// A text, kept exactly as written.
template <class R>
struct TextField {
    std::string_view key;
    std::string R::*member;
    PersonOption person;
};

// true or false. `defaultRule`, where there is one, gives the value when the
// key is absent, from the fields read so far.
template <class R>
struct FlagField {
    std::string_view key;
    bool R::*member;
    PersonOption person;
    bool (*defaultRule)(const R&) = nullptr;
};

// One of a fixed set of names.
template <class R, class E, std::size_t N>
struct NamedField {
    std::string_view key;
    E R::*member;
    const std::array<NamedValue<E>, N>* names;
    PersonOption person;
};

template <class R, class... Fields>
struct RequestSchema {
    using Request = R;
    std::string_view tab;    // the value of "tab" and the subcommand's name
    std::string_view about;  // the subcommand's help
    std::tuple<Fields...> fields;
};

template <class R, class... Fields>
constexpr RequestSchema<R, Fields...> MakeSchema(std::string_view tab, std::string_view about,
                                                 Fields... fields) {
    return {tab, about, std::tuple<Fields...>{fields...}};
}

template <class R, class E, std::size_t N>
constexpr NamedField<R, E, N> Named(std::string_view key, E R::*member,
                                    const std::array<NamedValue<E>, N>& names,
                                    PersonOption person) {
    return {key, member, &names, person};
}

// The schemas are made from the requests' declarations (quote/quote.h):
// each field's key, its member, what it takes and its person option.
#define FRAMECALC_SCHEMA_TEXT(member, builtIn, option, about) \
    , TextField<R> {                                          \
        field_key::member, &R::member, {                      \
            option, about                                     \
        }                                                     \
    }
#define FRAMECALC_SCHEMA_FLAG(member, builtIn, option, about, rule) \
    , FlagField<R> {                                                \
        field_key::member, &R::member, {option, about}, rule        \
    }
#define FRAMECALC_SCHEMA_NAMED(member, builtIn, names, option, about) \
    , Named(field_key::member, &R::member, names, {option, about})
#define FRAMECALC_SCHEMA(Name, NAME, tab, about)                                               \
    inline constexpr auto k##Name##Schema = []<class R>(std::type_identity<R>) {               \
        return MakeSchema<R>(                                                                  \
            tab, about FRAMECALC_##NAME##_FIELDS(FRAMECALC_SCHEMA_TEXT, FRAMECALC_SCHEMA_FLAG, \
                                                 FRAMECALC_SCHEMA_NAMED));                     \
    }(std::type_identity<Name##Request>{});
FRAMECALC_REQUESTS(FRAMECALC_SCHEMA)

// The schemas in the order of the tabs.
#define FRAMECALC_SCHEMA_IN_TUPLE(Name, ...) std::tuple{k##Name##Schema},
inline constexpr auto kRequestSchemas =
    std::tuple_cat(FRAMECALC_REQUESTS(FRAMECALC_SCHEMA_IN_TUPLE) std::tuple<>{});
static_assert(
    std::is_same_v<QuoteRequest, decltype(std::apply(
                                     [](const auto&... schema) {
                                         return std::variant<
                                             typename std::decay_t<decltype(schema)>::Request...>{};
                                     },
                                     kRequestSchemas))>,
    "QuoteRequest holds the requests of FRAMECALC_REQUESTS in their order");

#undef FRAMECALC_SCHEMA_TEXT
#undef FRAMECALC_SCHEMA_FLAG
#undef FRAMECALC_SCHEMA_NAMED
#undef FRAMECALC_SCHEMA
#undef FRAMECALC_SCHEMA_IN_TUPLE

// Calls f(schema) for each request schema, in the order of the tabs.
template <class F>
constexpr void ForEachSchema(F&& f) {
    std::apply([&](const auto&... schema) { (f(schema), ...); }, kRequestSchemas);
}

// Calls f(field) for each field of a schema, in the order of the request.
template <class Schema, class F>
constexpr void ForEachField(const Schema& schema, F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, schema.fields);
}

template <class Field>
inline constexpr bool kIsTextField = false;
template <class R>
inline constexpr bool kIsTextField<TextField<R>> = true;

template <class Field>
inline constexpr bool kIsFlagField = false;
template <class R>
inline constexpr bool kIsFlagField<FlagField<R>> = true;

template <class Field>
inline constexpr bool kIsNamedField = false;
template <class R, class E, std::size_t N>
inline constexpr bool kIsNamedField<NamedField<R, E, N>> = true;

// The name of a named field's value.
template <class R, class E, std::size_t N>
constexpr std::string_view NameOf(const NamedField<R, E, N>& field, E value) {
    for (const auto& named : *field.names) {
        if (named.value == value) {
            return named.name;
        }
    }
    return {};
}

// Sets every flag that has a default rule and whose key `given(key)` says
// was absent. Call it once all the given fields are read.
template <class Schema, class Given>
void ApplyDefaultRules(const Schema& schema, typename Schema::Request& request, Given&& given) {
    ForEachField(schema, [&](const auto& field) {
        if constexpr (kIsFlagField<std::decay_t<decltype(field)>>) {
            if (field.defaultRule != nullptr && !given(field.key)) {
                request.*field.member = field.defaultRule(request);
            }
        }
    });
}

}  // namespace framecalc
