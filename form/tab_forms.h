// The three tabs of the calculator as forms, described once for every front
// end that shows them: the window binds its controls to these sections and
// the price widget's page is generated from them. A section is a group of
// controls that fills one field of the tab's request (protocol/
// request_schema.h; the check at the end of this file holds them one to
// one); its default is the request's own, so no default is written here. Where the controls stand
// is each front end's own affair: the window's pixel positions stay in its table of places
// (ui/form_geometry.h).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "form/torn_colours.h"
#include "protocol/request_schema.h"
#include "quote/quote.h"

namespace framecalc::form {

// A number edit: it takes digits only, filtered as they are typed
// (form/edit_filter.h), up to `maxLength` of them.
struct NumberField {
    std::string_view name;  // the control's name, and the page's element id
    std::string_view key;   // the request field it fills
    std::string_view caption;
    int maxLength;
    std::string_view hint;
};

// One choice of a group: a radio button with a label beside it (the label
// carries the text), or an item of a radio group (named by its group).
struct Choice {
    std::string_view name;       // the radio button; empty for an item
    std::string_view labelName;  // the label beside it; empty for an item
    std::string_view value;      // the request's named value
    std::string_view text;
    std::string_view hint;
    bool enabled = true;
    // The window's label opens the shop's page on the product.
    bool link = false;
};

enum class SectionKind {
    Numbers,  // number edits, in a group box when the section is named
    Buttons,  // radio buttons with labels, in a group box
    Items,    // a radio group: a captioned box of items in columns
    Check,    // a check box with a label beside it
    Colours,  // the frame colours' swatches, in a group box
};

struct Section {
    SectionKind kind;
    std::string_view name{};     // group box, radio group or check box
    std::string_view key{};      // the request field; empty for a group the request does not hold
    std::string_view caption{};  // as the window shows it (a group's caption padded with spaces)
    std::string_view hint{};     // of a radio group or a check box
    std::span<const NumberField> fields{};
    std::span<const Choice> choices{};
    std::string_view labelName{};  // the check box's label, which carries its caption
    // The choice that stands in a group the request does not hold.
    std::string_view standing{};
    int columns = 1;  // of a radio group
    // A request flag that says whether the section is shown: a hidden
    // section's choice is kept but does not enter the quote.
    std::string_view appliesKey{};
};

// Choosing `value` in the section of `key` hides the section `hidden`;
// any other choice shows it again.
struct HideRule {
    std::string_view key{};
    std::string_view value{};
    std::string_view hidden{};
};

// Choosing `value` in the section of `key` chooses `fixed` in the radio
// group `target` and disables its other items; any other choice enables
// them and keeps what is chosen.
struct FixRule {
    std::string_view key{};
    std::string_view value{};
    std::string_view target{};
    std::string_view fixed{};
};

struct TabForm {
    std::string_view tab{};      // the request's "tab"
    std::string_view caption{};  // of the tab
    std::string_view sheetName{};
    std::string_view buttonName{};               // its "Рассчитать"
    std::span<const Section* const> sections{};  // from top to bottom
    std::span<const HideRule> hideRules{};
    std::span<const FixRule> fixRules{};
};

inline constexpr std::string_view kCalculateText = "Рассчитать";

// Hints that several controls share.
inline constexpr std::string_view kSizeHint = "Размеры стенда указывать в миллиметрах";
inline constexpr std::string_view kQuantityHint =
    "Чем больше количество одинаковых стендов - тем меньше цена";
inline constexpr std::string_view kLinkHint = "Ссылка в интернет на описание";
inline constexpr std::string_view kNoLinkHint = "Ссылка пока отключена";

// --- "Рамки" ------------------------------------------------------------------

inline constexpr NumberField kFrameSizeFields[] = {
    {"EditWidthFrame", field_key::WidthText, "ширина (мм)", 4, kSizeHint},
    {"EditHeightFrame", field_key::HeightText, "высота (мм)", 4, kSizeHint},
    {"EditMassFrame", field_key::QuantityText, "количество", 3, kQuantityHint},
};
inline constexpr Section kFrameSizes{.kind = SectionKind::Numbers,
                                     .name = "GroupBoxFrame1",
                                     .caption = " Габариты рамки ",
                                     .fields = kFrameSizeFields};

inline constexpr Choice kFrameMaterialChoices[] = {
    {"RBFramePlastic", "LabelFramePlastic", "Plastic", "пластиковая рамка", "Белая ПВХ рамка"},
    {"RBFrameSilver", "LabelFrameSilver", "Silver", "серебряный багет",
     "Алюминиевый багет Nielsen - матовое серебро", true, true},
    {"RBFrameGold", "LabelFrameGold", "Gold", "золотой багет",
     "Алюминиевый багет Nielsen - матовое золото", true, true},
};
inline constexpr Section kFrameMaterial{.kind = SectionKind::Buttons,
                                        .name = "GroupBoxFrame2",
                                        .key = field_key::FrameMaterial,
                                        .caption = " Материал рамки ",
                                        .choices = kFrameMaterialChoices};

inline constexpr Choice kFrameBaseChoices[] = {
    {"RBFrameNone", "LabelFrameNone", "None", "не нужно",
     "Будет просто рамка - без всякого основания"},
    {"RBFrameOrgalit", "LabelFrameOrgalit", "Orgalit", "оргалит", "Обычное МДФ"},
    {"RBFramePlastic4", "LabelFramePlastic4", "Plastic4", "пластик 4мм", "Вспененный ПВХ пластик"},
};
inline constexpr Section kFrameBase{.kind = SectionKind::Buttons,
                                    .name = "GroupBoxFrame3",
                                    .key = field_key::FrameBase,
                                    .caption = " Основание рамки ",
                                    .choices = kFrameBaseChoices};

inline constexpr Section kFrameSteklo{.kind = SectionKind::Check,
                                      .name = "CheckBoxFrameSteklo",
                                      .key = field_key::Steklo,
                                      .caption = "защитное оргстекло 0,8мм",
                                      .hint = "прозрачный антибликовый ПЭТ",
                                      .labelName = "Label1"};

inline constexpr const Section* kFrameSections[] = {&kFrameSizes, &kFrameMaterial, &kFrameBase,
                                                    &kFrameSteklo};
inline constexpr TabForm kFrameForm{.tab = "frame",
                                    .caption = "Рамки",
                                    .sheetName = "TabSheet1",
                                    .buttonName = "ButtonCalcFrame",
                                    .sections = kFrameSections};

// --- "Карманы" ----------------------------------------------------------------

inline constexpr NumberField kPocketSizeFields[] = {
    {"EditPocketWidth", field_key::WidthText, "ширина (мм)", 4, kSizeHint},
    {"EditPocketHeight", field_key::HeightText, "высота (мм)", 4, kSizeHint},
    {"EditPocketMass", field_key::QuantityText, "количество", 3, kQuantityHint},
};
inline constexpr Section kPocketSizes{.kind = SectionKind::Numbers,
                                      .name = "GroupBoxPocket1",
                                      .caption = " Габариты кармана ",
                                      .fields = kPocketSizeFields};

inline constexpr Choice kPocketKindChoices[] = {
    {"RBPocketPl", "LabelPocketPl", "Flat", "плоский карман", kLinkHint, true, true},
    {"RBPocketGl", "LabelPocketGl", "Deep", "глубокий карман", kLinkHint, true, true},
};
inline constexpr Section kPocketKind{.kind = SectionKind::Buttons,
                                     .name = "GroupBoxPocket2",
                                     .key = field_key::PocketKind,
                                     .caption = " Вид кармана ",
                                     .choices = kPocketKindChoices};

inline constexpr Choice kPocketMountingChoices[] = {
    {"RBPocketSkotch", "LabelPocketSkotch", "Tape", "двусторонний скотч", kNoLinkHint},
    {"RBPocketDerg", "LabelPocketDerg", "Holders", "дистанционные держатели", kNoLinkHint},
};
inline constexpr Section kPocketMounting{.kind = SectionKind::Buttons,
                                         .name = "GroupBoxPocket3",
                                         .key = field_key::PocketMounting,
                                         .caption = " Крепление кармана ",
                                         .choices = kPocketMountingChoices,
                                         .appliesKey = field_key::MountingApplies};

inline constexpr const Section* kPocketSections[] = {&kPocketSizes, &kPocketKind, &kPocketMounting};
// Only flat pockets are mounted.
inline constexpr HideRule kPocketHideRules[] = {{field_key::PocketKind, "Deep", "GroupBoxPocket3"}};
inline constexpr TabForm kPocketForm{.tab = "pocket",
                                     .caption = "Карманы",
                                     .sheetName = "TabSheet2",
                                     .buttonName = "ButtonCalcPocket",
                                     .sections = kPocketSections,
                                     .hideRules = kPocketHideRules};

// --- "Перекидные" -------------------------------------------------------------

// Only the wall system is made; the group shows what else there is.
inline constexpr Choice kTornConstructionChoices[] = {
    {"RBTornWall", "LabelTornWall", "Wall", "настенная система", kLinkHint, true, true},
    {"RBTableFlow", "LabelTableFlow", "Table", "настольная система", kLinkHint, false},
    {"RBTornFlow", "LabelTornFlow", "Floor", "напольная система", kLinkHint, false},
};
inline constexpr Section kTornConstruction{.kind = SectionKind::Buttons,
                                           .name = "GroupBoxTorn1",
                                           .caption = " Конструкция перекидной системы ",
                                           .choices = kTornConstructionChoices,
                                           .standing = "Wall"};

inline constexpr Choice kTornFormatChoices[] = {
    {{}, {}, "A4", "А4", {}},
    {{}, {}, "A3", "А3", {}},
    {{}, {}, "A2", "А2", {}},
};
inline constexpr Section kTornFormat{.kind = SectionKind::Items,
                                     .name = "RGFormatTorn",
                                     .key = field_key::TornFormat,
                                     .caption = " Формат рамок ",
                                     .hint = "Формат рамок для перекидной системы",
                                     .choices = kTornFormatChoices,
                                     .columns = 3};

inline constexpr NumberField kTornCountFields[] = {
    {"EditMassTornFrame", field_key::FramesText, "Количество рамок", 2,
     "Количество рамок Вашей перекидной системы - от 1 до 50"},
    {"EditMassTorn", field_key::QuantityText, "Количество систем", 3,
     "Чем больше количество одинаковых систем - тем меньше цена за штуку"},
};
// Two edits side by side, in no group box.
inline constexpr Section kTornCounts{.kind = SectionKind::Numbers, .fields = kTornCountFields};

inline constexpr Choice kTornOrientationChoices[] = {
    {{}, {}, "Portrait", "книжная (вертикальная)", {}},
    {{}, {}, "Landscape", "альбомная (горизонтальная)", {}},
};
inline constexpr Section kTornOrientation{
    .kind = SectionKind::Items,
    .name = "RGOrientTorn",
    .key = field_key::TornOrientation,
    .caption = "  Расположение перекидной системы  ",
    .hint = "Книжный или альбомный вариант расположения рамок в перекидной системе",
    .choices = kTornOrientationChoices};

inline constexpr Section kTornColours{.kind = SectionKind::Colours,
                                      .name = "GroupBoxTorn4",
                                      .key = field_key::ColourWord,
                                      .caption = " Цвет рамок перекидной системы "};

inline constexpr const Section* kTornSections[] = {&kTornConstruction, &kTornFormat, &kTornCounts,
                                                   &kTornOrientation, &kTornColours};
// А4 frames are made in portrait only.
inline constexpr FixRule kTornFixRules[] = {
    {field_key::TornFormat, "A4", "RGOrientTorn", "Portrait"}};
inline constexpr TabForm kTornForm{.tab = "torn",
                                   .caption = "Перекидные",
                                   .sheetName = "TabSheet3",
                                   .buttonName = "ButtonCalcTorn",
                                   .sections = kTornSections,
                                   .fixRules = kTornFixRules};

// The tabs in their order.
inline constexpr std::array kTabForms{&kFrameForm, &kPocketForm, &kTornForm};

// How many places of a form fill the field `key`: a number edit, a section
// or the flag of a section that is shown or hidden. An empty key counts
// every place that fills a field.
constexpr std::size_t PlacesOf(const TabForm& form, std::string_view key) {
    const auto fills = [&](std::string_view placed) {
        return !placed.empty() && (key.empty() || placed == key);
    };
    std::size_t places = 0;
    for (const Section* section : form.sections) {
        places += fills(section->key) + fills(section->appliesKey);
        for (const NumberField& field : section->fields) {
            places += fills(field.key);
        }
    }
    return places;
}

// The forms are the request schemas' tabs in their order, each field of a
// schema has exactly one place in its tab's form, the form fills nothing
// else, and its rules watch fields of its own: a field added to a schema
// without its section, or a section without its field, does not build.
constexpr bool EveryFieldHasASection() {
    bool all = true;
    std::size_t tab = 0;
    ForEachSchema([&](const auto& schema) {
        if (tab >= kTabForms.size() || kTabForms[tab]->tab != schema.tab) {
            all = false;
            return;
        }
        const TabForm& form = *kTabForms[tab++];
        std::size_t fields = 0;
        ForEachField(schema, [&](const auto& field) {
            ++fields;
            all = all && PlacesOf(form, field.key) == 1;
        });
        all = all && PlacesOf(form, {}) == fields;
        for (const HideRule& rule : form.hideRules) {
            all = all && PlacesOf(form, rule.key) == 1;
        }
        for (const FixRule& rule : form.fixRules) {
            all = all && PlacesOf(form, rule.key) == 1;
        }
    });
    return all && tab == kTabForms.size();
}
static_assert(EveryFieldHasASection(),
              "a request field has no section of a form, or a section no field");

}  // namespace framecalc::form
