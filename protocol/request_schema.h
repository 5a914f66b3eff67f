// The fields of each request as the front ends read them: the key they are
// written with (quote/quote.h), the member they fill, what kind of value
// they take and the person mode's option that gives them. Every reader
// walks these tables, so a field added here reaches the JSON Lines reader,
// the person mode's options and the golden cases at once; the forms must
// then give it a section (form/tab_forms.h checks that they do).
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

// Each field: its key, its member, what it takes and its person option.
inline constexpr auto kFrameSchema = MakeSchema<FrameRequest>(
    "frame", "Quote a picture frame",
    TextField<FrameRequest>{
        field_key::WidthText, &FrameRequest::WidthText, {"width", "Width in mm, as typed"}},
    TextField<FrameRequest>{
        field_key::HeightText, &FrameRequest::HeightText, {"height", "Height in mm, as typed"}},
    TextField<FrameRequest>{field_key::QuantityText,
                            &FrameRequest::QuantityText,
                            {"quantity", "Number of frames, as typed"}},
    Named(field_key::FrameMaterial, &FrameRequest::FrameMaterial, kFrameMaterialNames,
          {"material", "Moulding: Plastic, Silver or Gold"}),
    Named(field_key::FrameBase, &FrameRequest::FrameBase, kFrameBaseNames,
          {"base", "Backing: None, Orgalit or Plastic4"}),
    FlagField<FrameRequest>{
        field_key::Steklo, &FrameRequest::Steklo, {"steklo", "Protective acrylic sheet"}});

inline constexpr auto kPocketSchema = MakeSchema<PocketRequest>(
    "pocket", "Quote an acrylic wall pocket",
    TextField<PocketRequest>{
        field_key::WidthText, &PocketRequest::WidthText, {"width", "Width in mm, as typed"}},
    TextField<PocketRequest>{
        field_key::HeightText, &PocketRequest::HeightText, {"height", "Height in mm, as typed"}},
    TextField<PocketRequest>{field_key::QuantityText,
                             &PocketRequest::QuantityText,
                             {"quantity", "Number of pockets, as typed"}},
    Named(field_key::PocketKind, &PocketRequest::PocketKind, kPocketKindNames,
          {"kind", "Flat or Deep"}),
    Named(field_key::PocketMounting, &PocketRequest::PocketMounting, kPocketMountingNames,
          {"mounting", "Tape or Holders"}),
    FlagField<PocketRequest>{
        field_key::MountingApplies,
        &PocketRequest::MountingApplies,
        {"mounting-applies", "Whether the mounting enters the quote (default: for flat pockets)"},
        &MountingAppliesByDefault});

inline constexpr auto kTornSchema = MakeSchema<TornRequest>(
    "torn", "Quote a wall-mounted flip-display system",
    TextField<TornRequest>{field_key::FramesText,
                           &TornRequest::FramesText,
                           {"frames", "Frames in one system (1 to 50), as typed"}},
    TextField<TornRequest>{field_key::QuantityText,
                           &TornRequest::QuantityText,
                           {"quantity", "Number of systems, as typed"}},
    Named(field_key::TornFormat, &TornRequest::TornFormat, kTornFormatNames,
          {"format", "A4, A3 or A2"}),
    Named(field_key::TornOrientation, &TornRequest::TornOrientation, kTornOrientationNames,
          {"orientation", "Portrait or Landscape"}),
    TextField<TornRequest>{
        field_key::ColourWord, &TornRequest::ColourWord, {"colour", "Colour word of the frames"}});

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
