// The tabs' forms as the front ends are built from them: every section
// fills a field the request has, with values the request knows; a form
// left at its defaults asks for the default request; and the JSON the
// price widget's page is generated from says what the window shows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "form/form_values.h"
#include "form/forms_json.h"
#include "form/tab_forms.h"
#include "form/torn_colours.h"

namespace framecalc::form {
namespace {

// Checks the tables behind the window's tabs against the request schemas, then the conversion of
// form values into requests, then the generated JSON and the colour table. The first two tests
// walk kTabForms and ask Facts, FindSection and HasChoice whether each key, value and rule target
// exists. The value tests fill FormValues, partly through DefaultValues, and pass them to
// RequestFromValues, which yields either a request or a ValueFault naming a key. The last tests
// pin literal output, so a new field, choice or colour means changing the forms and these
// expectations together.
enum class FieldKind { None, Text, Flag, Named };

// What the schema of `tab` says the field `key` is, and for a named field
// whether `name` is one of its names.
struct FieldFacts {
    // Stays None when the schema has no such key and also when the tab itself is unknown, so a
    // misspelt key fails a comparison with the kind wanted.
    FieldKind kind = FieldKind::None;
    bool knowsName = false;
};

// Visits every field of the tab's schema and keeps what the matching one says. Callers that only
// need the kind leave `name` out and ignore knowsName. The result of WithSchema is dropped here,
// so the caller has to check the tab first if it wants to tell a wrong tab from a wrong key.
FieldFacts Facts(std::string_view tab, std::string_view key, std::string_view name = {}) {
    FieldFacts facts;
    WithSchema(tab, [&](const auto& schema) {
        ForEachField(schema, [&](const auto& field) {
            using Field = std::decay_t<decltype(field)>;
            if (field.key != key) {
                return;
            }
            // The choice is made at compile time for each field type, because the branch for named
            // fields reads field.names, which the other types need not have.
            if constexpr (kIsNamedField<Field>) {
                facts.kind = FieldKind::Named;
                facts.knowsName = FindNamed(*field.names, name).has_value();
            } else if constexpr (kIsFlagField<Field>) {
                facts.kind = FieldKind::Flag;
            } else {
                facts.kind = FieldKind::Text;
            }
        });
    });
    return facts;
}

// Gives the first section with exactly this name, or null. The sections stay owned by the form, so
// the pointer is only borrowed.
const Section* FindSection(const TabForm& form, std::string_view name) {
    for (const Section* section : form.sections) {
        if (section->name == name) {
            return section;
        }
    }
    return nullptr;
}

// Compares the stored value, not the caption or control name, and is false for a section without
// choices.
bool HasChoice(const Section& section, std::string_view value) {
    for (const Choice& choice : section.choices) {
        if (choice.value == value) {
            return true;
        }
    }
    return false;
}

TEST(TabFormsTest, EverySectionFillsAFieldOfItsRequestWithValuesItKnows) {
    // One set serves all tabs, so a control name used on two tabs fails just as one used twice on
    // the same tab does. Fields, choices and sections share it too.
    std::set<std::string_view> names;
    for (const TabForm* form : kTabForms) {
        SCOPED_TRACE(std::string(form->tab));
        // The callback does nothing: only the returned flag matters. Stopping here keeps an
        // unknown tab from failing once for each key below, since Facts would answer None for all
        // of them.
        ASSERT_TRUE(WithSchema(form->tab, [](const auto&) {}));
        for (const Section* section : form->sections) {
            SCOPED_TRACE(std::string(section->name));
            for (const NumberField& field : section->fields) {
                // A number field is plain text in the request, so its key must lead to a field
                // that is neither a flag nor a named one.
                EXPECT_EQ(Facts(form->tab, field.key).kind, FieldKind::Text) << field.name;
                EXPECT_GT(field.maxLength, 0) << field.name;
                // insert returns false in `second` when the name is already there, which is how a
                // duplicate shows.
                EXPECT_TRUE(names.insert(field.name).second) << field.name;
            }
            for (const Choice& choice : section->choices) {
                // Without a key there is no schema field to hold the value against; for buttons
                // and items the standing choice is checked further down instead.
                if (!section->key.empty()) {
                    EXPECT_TRUE(Facts(form->tab, section->key, choice.value).knowsName)
                        << choice.value;
                }
                // Unnamed choices are allowed in any number, so the empty name must stay out of
                // the set or the second one would count as a duplicate.
                if (!choice.name.empty()) {
                    EXPECT_TRUE(names.insert(choice.name).second) << choice.name;
                }
            }
            switch (section->kind) {
                case SectionKind::Buttons:
                case SectionKind::Items:
                    // Either it fills a named field or one choice stands.
                    if (section->key.empty()) {
                        EXPECT_TRUE(HasChoice(*section, section->standing));
                    } else {
                        EXPECT_EQ(Facts(form->tab, section->key).kind, FieldKind::Named);
                    }
                    break;
                case SectionKind::Check:
                    EXPECT_EQ(Facts(form->tab, section->key).kind, FieldKind::Flag);
                    break;
                case SectionKind::Colours:
                    EXPECT_EQ(Facts(form->tab, section->key).kind, FieldKind::Text);
                    break;
                case SectionKind::Numbers:
                    EXPECT_FALSE(section->fields.empty());
                    break;
            }
            // A section may carry a second key beside its own, for a flag sent along with the
            // section's value. PocketMounting with MountingApplies is such a pair.
            if (!section->appliesKey.empty()) {
                EXPECT_EQ(Facts(form->tab, section->appliesKey).kind, FieldKind::Flag);
            }
            if (!section->name.empty()) {
                EXPECT_TRUE(names.insert(section->name).second);
            }
        }
    }
}

TEST(TabFormsTest, RulesNameSectionsAndChoicesOfTheirTab) {
    for (const TabForm* form : kTabForms) {
        SCOPED_TRACE(std::string(form->tab));
        // Looks only at the first section with the key and answers from its choices. A second
        // section filling the same key would not be searched.
        const auto keyed = [&](std::string_view key, std::string_view value) {
            for (const Section* section : form->sections) {
                if (section->key == key) {
                    return HasChoice(*section, value);
                }
            }
            return false;
        };
        for (const HideRule& rule : form->hideRules) {
            EXPECT_TRUE(keyed(rule.key, rule.value)) << rule.value;
            EXPECT_NE(FindSection(*form, rule.hidden), nullptr) << rule.hidden;
        }
        // For the torn tab's rule, TornFormat=A4 fixing RGOrientTorn at Portrait, three things
        // must hold: the section keyed TornFormat offers A4, a section named RGOrientTorn exists,
        // and that section offers Portrait. The condition goes by key, the target by section name.
        for (const FixRule& rule : form->fixRules) {
            EXPECT_TRUE(keyed(rule.key, rule.value)) << rule.value;
            const Section* target = FindSection(*form, rule.target);
            // Has to be an ASSERT, because the next check dereferences the pointer.
            ASSERT_NE(target, nullptr) << rule.target;
            EXPECT_TRUE(HasChoice(*target, rule.fixed)) << rule.fixed;
        }
    }
}

// --- Values and requests --------------------------------------------------------

// The values a front end reads from a tab left as it starts.
template <class Schema>
FormValues DefaultValues(const Schema& schema) {
    FormValues values;
    ForEachField(schema, [&](const auto& field) {
        // The dereference relies on DefaultValue knowing each key its own schema lists; a schema
        // field without a default would make this undefined behaviour rather than a failed check.
        values.Set(field.key, *DefaultValue(schema, field.key));
    });
    return values;
}

TEST(FormValuesTest, DefaultsAreTheRequestsOwn) {
    // Texts are wrapped in std::string because a bare literal is a pointer, which can also convert
    // to bool, the other kind of value in this table.
    const std::pair<std::string_view, FieldValue> table[] = {
        {"WidthText", std::string("300")},     {"HeightText", std::string("200")},
        {"QuantityText", std::string("1")},    {"FrameMaterial", std::string("Plastic")},
        {"FrameBase", std::string("Orgalit")}, {"Steklo", false},
    };
    for (const auto& [key, value] : table) {
        EXPECT_EQ(DefaultValue(kFrameSchema, key), std::optional<FieldValue>(value)) << key;
    }
    EXPECT_EQ(DefaultValue(kTornSchema, "ColourWord"),
              std::optional<FieldValue>(std::string("синяя")));
    EXPECT_EQ(DefaultValue(kTornSchema, "FramesText"), std::optional<FieldValue>(std::string("5")));
    // WidthText is a key of the frame schema. Asked of the torn schema it has no value, not the
    // frame's 300.
    EXPECT_EQ(DefaultValue(kTornSchema, "WidthText"), std::nullopt);
}

TEST(FormValuesTest, ATabLeftAtItsDefaultsAsksForTheDefaultRequest) {
    const auto frame = RequestFromValues(kFrameSchema, DefaultValues(kFrameSchema));
    // Checked before std::get, which throws on the wrong alternative and would hide which half of
    // the test failed.
    ASSERT_TRUE(std::holds_alternative<FrameRequest>(frame));
    const auto& f = std::get<FrameRequest>(frame);
    EXPECT_EQ(f.WidthText, "300");
    EXPECT_EQ(f.FrameBase, FrameBase::Orgalit);
    EXPECT_FALSE(f.Steklo);
    const auto torn = RequestFromValues(kTornSchema, DefaultValues(kTornSchema));
    ASSERT_TRUE(std::holds_alternative<TornRequest>(torn));
    EXPECT_EQ(std::get<TornRequest>(torn).ColourWord, "синяя");
    EXPECT_EQ(std::get<TornRequest>(torn).TornFormat, TornFormat::A4);
}

TEST(FormValuesTest, EachValueReachesItsField) {
    FormValues values = DefaultValues(kFrameSchema);
    // The leading zero must survive: the form hands over the text as typed, and nothing on this
    // path turns it into a number.
    values.Set("WidthText", std::string("0450"));
    values.Set("FrameMaterial", std::string("Gold"));
    values.Set("FrameBase", std::string("Plastic4"));
    values.Set("Steklo", true);
    const auto frame = RequestFromValues(kFrameSchema, values);
    const auto& f = std::get<FrameRequest>(frame);
    EXPECT_EQ(f.WidthText, "0450");
    // Not set above, so it shows that setting one text leaves its neighbour at the default.
    EXPECT_EQ(f.HeightText, "200");
    EXPECT_EQ(f.FrameMaterial, FrameMaterial::Gold);
    EXPECT_EQ(f.FrameBase, FrameBase::Plastic4);
    EXPECT_TRUE(f.Steklo);

    // Starts empty rather than from the defaults, so keys that are absent must not stop the
    // request from being built.
    FormValues pocket;
    pocket.Set("PocketKind", std::string("Deep"));
    pocket.Set("PocketMounting", std::string("Holders"));
    pocket.Set("MountingApplies", true);
    const auto outcome = RequestFromValues(kPocketSchema, pocket);
    const auto& p = std::get<PocketRequest>(outcome);
    EXPECT_EQ(p.PocketKind, PocketKind::Deep);
    EXPECT_EQ(p.PocketMounting, PocketMounting::Holders);
    // What the form says, never what the kind would make of it.
    EXPECT_TRUE(p.MountingApplies);
}

// With MountingApplies never set, its value follows PocketKind: false for Deep, true for Flat. The
// test above covers the other side, where an explicit true stands even for Deep.
TEST(FormValuesTest, AnAbsentFlagFollowsItsRule) {
    FormValues pocket;
    pocket.Set("PocketKind", std::string("Deep"));
    EXPECT_FALSE(std::get<PocketRequest>(RequestFromValues(kPocketSchema, pocket)).MountingApplies);
    // Set again on the same object, the key takes the new value, so the second request sees Flat
    // only.
    pocket.Set("PocketKind", std::string("Flat"));
    EXPECT_TRUE(std::get<PocketRequest>(RequestFromValues(kPocketSchema, pocket)).MountingApplies);
}

TEST(FormValuesTest, AValueTheFieldCannotTakeNamesItsKey) {
    const std::pair<std::string_view, FieldValue> table[] = {
        {"FrameMaterial", std::string("plastic")},  // names are exact
        {"FrameMaterial", true},
        {"Steklo", std::string("true")},
        {"WidthText", false},
    };
    for (const auto& [key, value] : table) {
        // A fresh object for each row, holding that one value, so the fault can come from no other
        // key.
        FormValues values;
        values.Set(key, value);
        const auto outcome = RequestFromValues(kFrameSchema, values);
        ASSERT_TRUE(std::holds_alternative<ValueFault>(outcome)) << key;
        EXPECT_EQ(std::get<ValueFault>(outcome).key, key);
    }
}

// --- The JSON of the forms -------------------------------------------------------

TEST(FormsJsonTest, SaysWhatTheWindowShowsAtStartUp) {
    const auto json = nlohmann::json::parse(FormsJson());
    ASSERT_EQ(json["tabs"].size(), kTabForms.size());
    std::set<std::string> checked;
    std::set<std::string> unchecked;
    std::set<std::string> disabled;
    // Collects each number field as name=value/maxLength followed by a space, in document order.
    // One comparison thus covers names, starting texts, limits and order, and the expected text
    // needs its trailing space.
    std::string fields;
    for (const auto& tab : json["tabs"]) {
        for (const auto& section : tab["sections"]) {
            // Sections without number fields leave the key out; the empty array then makes the
            // loop do nothing.
            for (const auto& field : section.value("fields", nlohmann::json::array())) {
                fields += field["name"].get<std::string>() + "=" +
                          field["value"].get<std::string>() + "/" +
                          std::to_string(field["maxLength"].get<int>()) + " ";
            }
            // Colours are read like choices, since both carry a value and a checked state.
            for (const auto* list : {"choices", "colours"}) {
                for (const auto& choice : section.value(list, nlohmann::json::array())) {
                    // The section name goes in front because the same value may occur in several
                    // sections, and the sets would merge them.
                    const std::string id = section["name"].get<std::string>() + ":" +
                                           choice["value"].get<std::string>();
                    (choice["checked"].get<bool>() ? checked : unchecked).insert(id);
                    // A missing "enabled" counts as true, so only choices that say false are
                    // collected.
                    if (!choice.value("enabled", true)) {
                        disabled.insert(id);
                    }
                }
            }
            // A check box has no list of choices. Its state sits on the section, so the bare
            // section name goes into the sets.
            if (section["kind"] == "check") {
                (section["checked"].get<bool>() ? checked : unchecked)
                    .insert(section["name"].get<std::string>());
            }
        }
    }
    EXPECT_EQ(fields,
              "EditWidthFrame=300/4 EditHeightFrame=200/4 EditMassFrame=1/3 "
              "EditPocketWidth=300/4 EditPocketHeight=200/4 EditPocketMass=1/3 "
              "EditMassTornFrame=5/2 EditMassTorn=1/3 ");
    EXPECT_EQ(checked, (std::set<std::string>{"GroupBoxFrame2:Plastic", "GroupBoxFrame3:Orgalit",
                                              "GroupBoxPocket2:Flat", "GroupBoxPocket3:Tape",
                                              "GroupBoxTorn1:Wall", "RGFormatTorn:A4",
                                              "RGOrientTorn:Portrait", "GroupBoxTorn4:синяя"}));
    EXPECT_TRUE(unchecked.count("CheckBoxFrameSteklo"));
    // Ten colours with one checked leave nine, the two disabled choices of GroupBoxTorn1 add two
    // and the check box one, which makes twelve; the other nine are unpicked choices in the
    // remaining groups.
    EXPECT_EQ(unchecked.size(), 21u);
    EXPECT_EQ(disabled, (std::set<std::string>{"GroupBoxTorn1:Table", "GroupBoxTorn1:Floor"}));
}

TEST(FormsJsonTest, ColoursCarryTheirSwatchesAndTheRulesTheirTabs) {
    const auto json = nlohmann::json::parse(FormsJson());
    // Tabs and sections are found by position here, so reordering the forms breaks these lookups
    // even when their content is unchanged.
    const auto& torn = json["tabs"][2];
    const auto& colours = torn["sections"][4]["colours"];
    ASSERT_EQ(colours.size(), TornFrameColours.size());
    const std::pair<std::size_t, std::string_view> fills[] = {{0, "solid #1e46d2"},
                                                              {5, "transparent #ffffff"},
                                                              {8, "solid #000000"},
                                                              {9, "assorted #000000"}};
    // The kind of fill and the rgb value are joined into one text, so a mismatch prints both. The
    // transparent and assorted entries still carry an rgb value.
    for (const auto& [index, fill] : fills) {
        EXPECT_EQ(colours[index]["fill"].get<std::string>() + " " +
                      colours[index]["rgb"].get<std::string>(),
                  fill);
    }
    // Compared as parsed JSON: the order of keys within a rule does not matter, the number and
    // order of rules does.
    EXPECT_EQ(torn["fixRules"],
              nlohmann::json::parse(R"([{"key":"TornFormat","value":"A4","target":"RGOrientTorn",)"
                                    R"("fixed":"Portrait"}])"));
    EXPECT_EQ(json["tabs"][1]["hideRules"],
              nlohmann::json::parse(
                  R"([{"key":"PocketKind","value":"Deep","hidden":"GroupBoxPocket3"}])"));
    EXPECT_EQ(json["tabs"][1]["sections"][2]["applies"], "MountingApplies");
    EXPECT_EQ(json["tabs"][0]["calculate"], "Рассчитать");
}

TEST(TornFrameColoursTest, LookUpByImageNameIsExact) {
    ASSERT_EQ(TornFrameColours.size(), 10u);
    EXPECT_EQ(TornFrameColours.front().ImageName, "ImageBlue");
    EXPECT_EQ(TornFrameColours.front().ColourWord, "синяя");
    const std::pair<const char*, const char*> table[] = {
        {"ImageBlue", "синяя"},    {"ImageGreen", "зеленая"},
        {"ImageRed", "красная"},   {"ImageOrange", "оранжевая"},
        {"ImageYellow", "желтая"}, {"ImageTransparent", "прозрачная"},
        {"ImageWhite", "белая"},   {"ImageGray", "серая"},
        {"ImageBlack", "черная"},  {"ImageColor", "разноцветная"},
    };
    for (const auto& [name, word] : table) {
        // The expected word is wrapped in an optional of string_view so that the comparison is by
        // characters, not by pointer.
        EXPECT_EQ(ColourWordForImage(name), std::optional<std::string_view>(word)) << name;
    }
    // Three ways to miss: wrong case, a name that has the Image prefix but no colour, and an empty
    // name. Each gives nullopt, not a default colour.
    EXPECT_EQ(ColourWordForImage("imageblue"), std::nullopt);
    EXPECT_EQ(ColourWordForImage("ImageFrame"), std::nullopt);
    EXPECT_EQ(ColourWordForImage(""), std::nullopt);
}

}  // namespace
}  // namespace framecalc::form
