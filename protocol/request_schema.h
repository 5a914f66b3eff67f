// The fields of each request as the front ends read them: the key they are
// written with, the member they fill and what kind of value they take.
// Every reader walks these tables, so a field added here reaches the JSON
// Lines reader, the person mode's options (which must then name it:
// cli/person_options.h) and the golden cases at once.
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

#include "protocol/named_values.h"
#include "quote/quote.h"

namespace framecalc {

// A text, kept exactly as written.
template <class R>
struct TextField {
    std::string_view key;
    std::string R::*member;
};

// true or false. `defaultRule`, where there is one, gives the value when the
// key is absent, from the fields read so far.
template <class R>
struct FlagField {
    std::string_view key;
    bool R::*member;
    bool (*defaultRule)(const R&) = nullptr;
};

// One of a fixed set of names.
template <class R, class E, std::size_t N>
struct NamedField {
    std::string_view key;
    E R::*member;
    const std::array<NamedValue<E>, N>* names;
};

template <class R, class... Fields>
struct RequestSchema {
    using Request = R;
    std::string_view tab;  // the value of "tab" and the subcommand's name
    std::tuple<Fields...> fields;
};

template <class R, class... Fields>
constexpr RequestSchema<R, Fields...> MakeSchema(std::string_view tab, Fields... fields) {
    return {tab, std::tuple<Fields...>{fields...}};
}

inline constexpr auto kFrameSchema = MakeSchema<FrameRequest>(
    "frame", TextField<FrameRequest>{"WidthText", &FrameRequest::WidthText},
    TextField<FrameRequest>{"HeightText", &FrameRequest::HeightText},
    TextField<FrameRequest>{"QuantityText", &FrameRequest::QuantityText},
    NamedField<FrameRequest, FrameMaterial, kFrameMaterialNames.size()>{
        "FrameMaterial", &FrameRequest::FrameMaterial, &kFrameMaterialNames},
    NamedField<FrameRequest, FrameBase, kFrameBaseNames.size()>{
        "FrameBase", &FrameRequest::FrameBase, &kFrameBaseNames},
    FlagField<FrameRequest>{"Steklo", &FrameRequest::Steklo});

inline constexpr auto kPocketSchema = MakeSchema<PocketRequest>(
    "pocket", TextField<PocketRequest>{"WidthText", &PocketRequest::WidthText},
    TextField<PocketRequest>{"HeightText", &PocketRequest::HeightText},
    TextField<PocketRequest>{"QuantityText", &PocketRequest::QuantityText},
    NamedField<PocketRequest, PocketKind, kPocketKindNames.size()>{
        "PocketKind", &PocketRequest::PocketKind, &kPocketKindNames},
    NamedField<PocketRequest, PocketMounting, kPocketMountingNames.size()>{
        "PocketMounting", &PocketRequest::PocketMounting, &kPocketMountingNames},
    FlagField<PocketRequest>{"MountingApplies", &PocketRequest::MountingApplies,
                             &MountingAppliesByDefault});

inline constexpr auto kTornSchema = MakeSchema<TornRequest>(
    "torn", TextField<TornRequest>{"FramesText", &TornRequest::FramesText},
    TextField<TornRequest>{"QuantityText", &TornRequest::QuantityText},
    NamedField<TornRequest, TornFormat, kTornFormatNames.size()>{
        "TornFormat", &TornRequest::TornFormat, &kTornFormatNames},
    NamedField<TornRequest, TornOrientation, kTornOrientationNames.size()>{
        "TornOrientation", &TornRequest::TornOrientation, &kTornOrientationNames},
    TextField<TornRequest>{"ColourWord", &TornRequest::ColourWord});

// The three schemas in the order of the tabs.
inline constexpr auto kRequestSchemas = std::tuple{kFrameSchema, kPocketSchema, kTornSchema};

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
