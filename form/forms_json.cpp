/*
 * Turns the form tables into one JSON text, so that a reader of it can build the tabs without the
 * C++ tables. FormsJson walks kTabForms and hands a single JsonWriter down to WriteTab and from
 * there to WriteSection, so members appear in exactly the order of the calls and each Open needs
 * its Close. What a control shows at first is worked out by the Starting functions, while
 * captions, hints and rules are copied from the tables as they stand.
 */
#include "form/forms_json.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "form/form_values.h"
#include "form/tab_forms.h"
#include "protocol/json_writer.h"

namespace framecalc::form {

namespace {

using jsonl::JsonWriter;

// In the order of SwatchFill.
constexpr std::string_view kFillNames[] = {"solid", "transparent", "assorted"};
// The enum value is used as an index with no bounds check, so the count is tied to the last
// enumerator. The order of the names is not checked, and an enumerator put after Assorted has to
// be named here.
static_assert(std::size(kFillNames) == static_cast<std::size_t>(SwatchFill::Assorted) + 1);

// Only framecalc-forms and the tests write the forms, never the served
// module, so printf's weight costs the page nothing.
std::string HexColour(std::uint32_t rgb) {
    char text[sizeof "#rrggbb"];
    // The mask drops the top eight bits, so there are never more than six digits and the text fits
    // its eight chars, terminator included: 0xFF00AB12 gives "#00ab12", with the leading zeros
    // kept.
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFFu));
    return text;
}

// In the order of SectionKind.
constexpr std::string_view kKindNames[] = {"numbers", "buttons", "items", "check", "colours"};
static_assert(std::size(kKindNames) == static_cast<std::size_t>(SectionKind::Colours) + 1);

void WriteSection(JsonWriter& json, const TabForm& form, const Section& section) {
    json.Open('{');
    json.String("kind", kKindNames[static_cast<std::size_t>(section.kind)]);
    json.String("name", section.name);
    json.String("key", section.key);
    json.String("caption", section.caption);
    json.String("hint", section.hint);
    // Only these kinds have a choice to ask StartingChoice for; for the others `chosen` stays
    // empty and is not read.
    const bool choosing = section.kind == SectionKind::Buttons ||
                          section.kind == SectionKind::Items ||
                          section.kind == SectionKind::Colours;
    const std::string chosen = choosing ? StartingChoice(form, section) : std::string();
    switch (section.kind) {
        case SectionKind::Numbers:
            json.Objects("fields", section.fields, [&](const NumberField& field) {
                json.String("name", field.name);
                json.String("key", field.key);
                json.String("caption", field.caption);
                json.Int("maxLength", field.maxLength);
                json.String("hint", field.hint);
                json.String("value", StartingText(form, field));
            });
            break;
        case SectionKind::Buttons:
        case SectionKind::Items:
            json.Int("columns", section.columns);
            json.String("applies", section.appliesKey);
            json.Objects("choices", section.choices, [&](const Choice& choice) {
                json.String("name", choice.name);
                json.String("value", choice.value);
                json.String("text", choice.text);
                json.String("hint", choice.hint);
                json.Bool("enabled", choice.enabled);
                json.Bool("link", choice.link);
                // Matched by value, not by position: a starting value that no choice has leaves
                // them all unchecked.
                json.Bool("checked", choice.value == chosen);
            });
            break;
        case SectionKind::Check:
            json.Bool("checked", StartingCheck(form, section));
            break;
        case SectionKind::Colours:
            // The colours come from the shared table, not from the section, which supplies only
            // the starting choice.
            json.Objects("colours", TornFrameColours, [&](const TornFrameColour& colour) {
                json.String("name", colour.ImageName);
                json.String("hint", colour.Hint);
                json.String("value", colour.ColourWord);
                json.String("fill", kFillNames[static_cast<std::size_t>(colour.Fill)]);
                json.String("rgb", HexColour(colour.Rgb));
                json.Bool("checked", colour.ColourWord == chosen);
            });
            break;
    }
    json.Close('}');
}

void WriteTab(JsonWriter& json, const TabForm& form) {
    json.Open('{');
    json.String("tab", form.tab);
    json.String("caption", form.caption);
    json.String("sheet", form.sheetName);
    json.String("button", form.buttonName);
    json.String("calculate", kCalculateText);
    json.Key("sections");
    json.Open('[');
    // WriteSection opens and closes its own object, so the array around the sections is written by
    // hand.
    for (const Section* section : form.sections) {
        WriteSection(json, form, *section);
    }
    json.Close(']');
    // Both kinds of rule are written as data only; none is applied to the starting values above.
    json.Objects("hideRules", form.hideRules, [&](const HideRule& rule) {
        json.String("key", rule.key);
        json.String("value", rule.value);
        json.String("hidden", rule.hidden);
    });
    json.Objects("fixRules", form.fixRules, [&](const FixRule& rule) {
        json.String("key", rule.key);
        json.String("value", rule.value);
        json.String("target", rule.target);
        json.String("fixed", rule.fixed);
    });
    json.Close('}');
}

}  // namespace

std::string FormsJson() {
    std::string out;
    JsonWriter json(out);
    json.Open('{');
    json.Key("tabs");
    json.Open('[');
    for (const TabForm* form : kTabForms) {
        WriteTab(json, *form);
    }
    json.Close(']');
    json.Close('}');
    return out;
}

}  // namespace framecalc::form
