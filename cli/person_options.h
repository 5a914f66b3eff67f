// The person mode's subcommands and options: the help of each tab's
// subcommand and, for each field of the request tables, the option that
// gives it and its one-line help. Only the command line reads these; the
// wire format knows the fields by their keys.
#pragma once

#include <array>
#include <string_view>

#include "protocol/request_schema.h"

namespace framecalc::cli {

struct TabHelp {
    std::string_view tab;
    std::string_view about;
};

inline constexpr std::array<TabHelp, 3> kTabHelp{{
    {"frame", "Quote a picture frame"},
    {"pocket", "Quote an acrylic wall pocket"},
    {"torn", "Quote a wall-mounted flip-display system"},
}};

struct FieldOption {
    std::string_view tab;
    std::string_view key;
    std::string_view option;  // without the leading "--"
    std::string_view about;
};

inline constexpr std::array<FieldOption, 17> kFieldOptions{{
    {"frame", "WidthText", "width", "Width in mm, as typed"},
    {"frame", "HeightText", "height", "Height in mm, as typed"},
    {"frame", "QuantityText", "quantity", "Number of frames, as typed"},
    {"frame", "FrameMaterial", "material", "Moulding: Plastic, Silver or Gold"},
    {"frame", "FrameBase", "base", "Backing: None, Orgalit or Plastic4"},
    {"frame", "Steklo", "steklo", "Protective acrylic sheet"},
    {"pocket", "WidthText", "width", "Width in mm, as typed"},
    {"pocket", "HeightText", "height", "Height in mm, as typed"},
    {"pocket", "QuantityText", "quantity", "Number of pockets, as typed"},
    {"pocket", "PocketKind", "kind", "Flat or Deep"},
    {"pocket", "PocketMounting", "mounting", "Tape or Holders"},
    {"pocket", "MountingApplies", "mounting-applies",
     "Whether the mounting enters the quote (default: for flat pockets)"},
    {"torn", "FramesText", "frames", "Frames in one system (1 to 50), as typed"},
    {"torn", "QuantityText", "quantity", "Number of systems, as typed"},
    {"torn", "TornFormat", "format", "A4, A3 or A2"},
    {"torn", "TornOrientation", "orientation", "Portrait or Landscape"},
    {"torn", "ColourWord", "colour", "Colour word of the frames"},
}};

// The index of a tab's help and of a field's option in the tables above, or
// the table's size where there is none. (Indices rather than pointers, so
// that the check below is a constant expression for every compiler.)
constexpr std::size_t TabHelpIndex(std::string_view tab) {
    std::size_t i = 0;
    while (i < kTabHelp.size() && kTabHelp[i].tab != tab) {
        ++i;
    }
    return i;
}

constexpr std::size_t FieldOptionIndex(std::string_view tab, std::string_view key) {
    std::size_t i = 0;
    while (i < kFieldOptions.size() &&
           (kFieldOptions[i].tab != tab || kFieldOptions[i].key != key)) {
        ++i;
    }
    return i;
}

// Every tab and every field of the request tables has its entry here, and
// nothing else does: a field added to a table without an option does not
// build.
constexpr bool EveryFieldHasAnOption() {
    std::size_t fields = 0;
    bool all = true;
    ForEachSchema([&](const auto& schema) {
        all = all && TabHelpIndex(schema.tab) < kTabHelp.size();
        ForEachField(schema, [&](const auto& field) {
            ++fields;
            all = all && FieldOptionIndex(schema.tab, field.key) < kFieldOptions.size();
        });
    });
    return all && fields == kFieldOptions.size();
}
static_assert(EveryFieldHasAnOption(), "a request field has no person-mode option");

// Only for the schema's own tabs and fields, which the check has found.
constexpr const TabHelp& FindTabHelp(std::string_view tab) {
    return kTabHelp[TabHelpIndex(tab)];
}
constexpr const FieldOption& FindFieldOption(std::string_view tab, std::string_view key) {
    return kFieldOptions[FieldOptionIndex(tab, key)];
}

}  // namespace framecalc::cli
