/*
 * Links the controls on a tab's sheet to that tab's description by looking each one up under its
 * object name. Reading walks the sections and stores each control's state under the section's or
 * field's key; the rules then take such a reading and compare it with their own values to hide
 * groups or lock radio items. Nothing is cached, so each call sees the controls as they stand.
 */
#include "ui/form_binding.h"

#include <QCheckBox>
#include <QRadioButton>
#include <string>

#include "ui/labeled_edit.h"
#include "ui/radio_group.h"

namespace framecalc {

namespace {

QString Name(std::string_view name) {
    // A string_view need not end in a zero byte, so the length goes along with the pointer.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// findChild searches all descendants, so controls nested in group boxes are found from the sheet.
// It gives null when no child has both this name and type W, which callers must test.
template <class W>
W* Find(const QWidget& sheet, std::string_view name) {
    return sheet.findChild<W*>(Name(name));
}

// The value of the choice made in a section of choices, or nothing.
std::string ChosenValue(const QWidget& sheet, const form::Section& section) {
    // An Items section is one RadioGroup whose item index is also the position in `choices`; a
    // negative or too large index yields an empty string.
    if (section.kind == form::SectionKind::Items) {
        const auto* group = Find<RadioGroup>(sheet, section.name);
        const int index = group != nullptr ? group->itemIndex() : -1;
        if (index >= 0 && static_cast<std::size_t>(index) < section.choices.size()) {
            return std::string(section.choices[static_cast<std::size_t>(index)].value);
        }
        return {};
    }
    // Otherwise each choice has a radio button of its own, and the first checked one in section
    // order supplies the value.
    for (const form::Choice& choice : section.choices) {
        const auto* button = Find<QRadioButton>(sheet, choice.name);
        if (button != nullptr && button->isChecked()) {
            return std::string(choice.value);
        }
    }
    return {};
}

}  // namespace

form::FormValues ReadFormValues(const QWidget& sheet, const form::TabForm& tab,
                                std::string_view colourWord) {
    form::FormValues values;
    for (const form::Section* section : tab.sections) {
        switch (section->kind) {
            case form::SectionKind::Numbers:
                for (const form::NumberField& field : section->fields) {
                    if (const auto* edit = Find<LabeledEdit>(sheet, field.name)) {
                        values.Set(field.key, edit->text().toStdString());
                    }
                }
                break;
            case form::SectionKind::Buttons:
            case form::SectionKind::Items:
                if (!section->key.empty()) {
                    values.Set(section->key, ChosenValue(sheet, *section));
                }
                break;
            case form::SectionKind::Check:
                if (const auto* box = Find<QCheckBox>(sheet, section->name)) {
                    values.Set(section->key, box->isChecked());
                }
                break;
            case form::SectionKind::Colours:
                values.Set(section->key, std::string(colourWord));
                break;
        }
        if (!section->appliesKey.empty()) {
            if (const auto* group = Find<QWidget>(sheet, section->name)) {
                values.Set(section->appliesKey, !group->isHidden());
            }
        }
    }
    return values;
}

void ApplyTabRules(QWidget& sheet, const form::TabForm& tab) {
    // Read once, before both loops: an item that a fix rule selects below does not alter what
    // later rules compare against.
    const form::FormValues values = ReadFormValues(sheet, tab, {});
    for (const form::HideRule& rule : tab.hideRules) {
        if (auto* hidden = Find<QWidget>(sheet, rule.hidden)) {
            hidden->setHidden(values.Text(rule.key) == rule.value);
        }
    }
    for (const form::FixRule& rule : tab.fixRules) {
        auto* target = Find<RadioGroup>(sheet, rule.target);
        // The control takes an index while the rule names a value, so the section is needed to
        // translate one into the other.
        const form::Section* section = nullptr;
        for (const form::Section* each : tab.sections) {
            if (each->name == rule.target) {
                section = each;
            }
        }
        if (target == nullptr || section == nullptr) {
            continue;
        }
        const bool fixing = values.Text(rule.key) == rule.value;
        const int fixed = form::ChoiceIndex(*section, rule.fixed);
        if (fixing) {
            target->setItemIndex(fixed);
        }
        // With three items and `fixed` 1, a matching rule leaves only item 1 enabled; without a
        // match all three are enabled.
        for (int i = 0; i < target->count(); ++i) {
            target->setItemEnabled(i, !fixing || i == fixed);
        }
    }
}

}  // namespace framecalc
