// The fields of each request as the front ends read them: the key they are
// written with, the member they fill, what kind of value they take, and the
// command line's name and one-line help. Every reader walks these tables, so
// a field added here reaches the JSON Lines reader, the person mode's options
// and help, and the golden cases at once.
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

#include "quote/named_values.h"
#include "quote/quote.h"

namespace framecalc {

// A text, kept exactly as written.
template <class R>
struct TextField {
    std::string_view key;
    std::string R::*member;
    std::string_view option;
    std::string_view about;
};

// true or false. `defaultRule`, where there is one, gives the value when the
// key is absent, from the fields read so far.
template <class R>
struct FlagField {
    std::string_view key;
    bool R::*member;
    std::string_view option;
    std::string_view about;
    bool (*defaultRule)(const R&) = nullptr;
};

// One of a fixed set of names.
template <class R, class E, std::size_t N>
struct NamedField {
    std::string_view key;
    E R::*member;
    const std::array<NamedValue<E>, N>* names;
    std::string_view option;
    std::string_view about;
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

inline constexpr auto kFrameSchema = MakeSchema<FrameRequest>(
    "frame", "Quote a picture frame",
    TextField<FrameRequest>{"WidthText", &FrameRequest::WidthText, "width",
                            "Width in mm, as typed"},
    TextField<FrameRequest>{"HeightText", &FrameRequest::HeightText, "height",
                            "Height in mm, as typed"},
    TextField<FrameRequest>{"QuantityText", &FrameRequest::QuantityText, "quantity",
                            "Number of frames, as typed"},
    NamedField<FrameRequest, FrameMaterial, kFrameMaterialNames.size()>{
        "FrameMaterial", &FrameRequest::FrameMaterial, &kFrameMaterialNames, "material",
        "Moulding: Plastic, Silver or Gold"},
    NamedField<FrameRequest, FrameBase, kFrameBaseNames.size()>{
        "FrameBase", &FrameRequest::FrameBase, &kFrameBaseNames, "base",
        "Backing: None, Orgalit or Plastic4"},
    FlagField<FrameRequest>{"Steklo", &FrameRequest::Steklo, "steklo", "Protective acrylic sheet"});

inline constexpr auto kPocketSchema = MakeSchema<PocketRequest>(
    "pocket", "Quote an acrylic wall pocket",
    TextField<PocketRequest>{"WidthText", &PocketRequest::WidthText, "width",
                             "Width in mm, as typed"},
    TextField<PocketRequest>{"HeightText", &PocketRequest::HeightText, "height",
                             "Height in mm, as typed"},
    TextField<PocketRequest>{"QuantityText", &PocketRequest::QuantityText, "quantity",
                             "Number of pockets, as typed"},
    NamedField<PocketRequest, PocketKind, kPocketKindNames.size()>{
        "PocketKind", &PocketRequest::PocketKind, &kPocketKindNames, "kind", "Flat or Deep"},
    NamedField<PocketRequest, PocketMounting, kPocketMountingNames.size()>{
        "PocketMounting", &PocketRequest::PocketMounting, &kPocketMountingNames, "mounting",
        "Tape or Holders"},
    FlagField<PocketRequest>{"MountingApplies", &PocketRequest::MountingApplies, "mounting-applies",
                             "Whether the mounting enters the quote (default: for flat pockets)",
                             &MountingAppliesByDefault});

inline constexpr auto kTornSchema = MakeSchema<TornRequest>(
    "torn", "Quote a wall-mounted flip-display system",
    TextField<TornRequest>{"FramesText", &TornRequest::FramesText, "frames",
                           "Frames in one system (1 to 50), as typed"},
    TextField<TornRequest>{"QuantityText", &TornRequest::QuantityText, "quantity",
                           "Number of systems, as typed"},
    NamedField<TornRequest, TornFormat, kTornFormatNames.size()>{
        "TornFormat", &TornRequest::TornFormat, &kTornFormatNames, "format", "A4, A3 or A2"},
    NamedField<TornRequest, TornOrientation, kTornOrientationNames.size()>{
        "TornOrientation", &TornRequest::TornOrientation, &kTornOrientationNames, "orientation",
        "Portrait or Landscape"},
    TextField<TornRequest>{"ColourWord", &TornRequest::ColourWord, "colour",
                           "Colour word of the frames"});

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
