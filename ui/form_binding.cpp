/*
 * Turns the controls of one sheet into keyed values and applies the tab's rules back to those
 * controls. ApplyTabRules first reads the sheet through ReadFormValues, then judges the hide rules
 * and after them the fix rules against that one reading. Nothing is kept between calls: the
 * widgets hold the state and are looked up by object name.
 */
#include "ui/form_binding.h"

#include <QCheckBox>
#include <QRadioButton>
#include <stdexcept>
#include <string>

#include "ui/labeled_edit.h"
#include "ui/radio_group.h"

namespace framecalc {

namespace {

QString Name(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// A control the description names and the sheet lacks is a fault of the
// program: thrown, so that it reaches the error box, never skipped.
template <class W>
W& Find(const QWidget& sheet, std::string_view name) {
    // The search goes through nested children, so an edit inside a group box is found from the
    // sheet. A control with the right name but another class counts as missing.
    W* found = sheet.findChild<W*>(Name(name));
    if (found == nullptr) {
        throw std::logic_error("the tab " + sheet.objectName().toStdString() + " has no control " +
                               std::string(name));
    }
    return *found;
}

// The value of the choice made in a section of choices, or nothing.
std::string ChosenValue(const QWidget& sheet, const form::Section& section) {
    if (section.kind == form::SectionKind::Items) {
        const int index = Find<RadioGroup>(sheet, section.name).itemIndex();
        // An index such as -1 falls through to the empty string instead of reaching outside the
        // choices.
        if (index >= 0 && static_cast<std::size_t>(index) < section.choices.size()) {
            return std::string(section.choices[static_cast<std::size_t>(index)].value);
        }
        return {};
    }
    for (const form::Choice& choice : section.choices) {
        if (Find<QRadioButton>(sheet, choice.name).isChecked()) {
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
                    values.Set(field.key,
                               Find<LabeledEdit>(sheet, field.name).text().toStdString());
                }
                break;
            case form::SectionKind::Buttons:
            case form::SectionKind::Items:
                if (!section->key.empty()) {
                    values.Set(section->key, ChosenValue(sheet, *section));
                }
                break;
            case form::SectionKind::Check:
                values.Set(section->key, Find<QCheckBox>(sheet, section->name).isChecked());
                break;
            case form::SectionKind::Colours:
                values.Set(section->key, std::string(colourWord));
                break;
        }
        // Stands after the switch so that it serves sections of every kind: a hidden section's
        // controls are still read, and this key tells that they do not apply.
        if (!section->appliesKey.empty()) {
            values.Set(section->appliesKey, !Find<QWidget>(sheet, section->name).isHidden());
        }
    }
    return values;
}

void ApplyTabRules(QWidget& sheet, const form::TabForm& tab) {
    // Read once: a group that a fix rule changes below keeps its earlier choice in these values,
    // so later rules in this run do not see the change.
    const form::FormValues values = ReadFormValues(sheet, tab, {});
    for (const form::HideRule& rule : tab.hideRules) {
        // The state is written outright, so of two rules for one control the later one decides.
        Find<QWidget>(sheet, rule.hidden).setHidden(values.Text(rule.key) == rule.value);
    }
    for (const form::FixRule& rule : tab.fixRules) {
        RadioGroup& target = Find<RadioGroup>(sheet, rule.target);
        const form::Section* section = nullptr;
        for (const form::Section* each : tab.sections) {
            if (each->name == rule.target) {
                section = each;
            }
        }
        // The section is needed to turn the fixed value into an item index.
        if (section == nullptr) {
            throw std::logic_error("a rule of the tab " + std::string(tab.tab) +
                                   " fixes no section of it");
        }
        const bool fixing = values.Text(rule.key) == rule.value;
        const int fixed = form::ChoiceIndex(*section, rule.fixed);
        if (fixing) {
            target.setItemIndex(fixed);
        }
        for (int i = 0; i < target.count(); ++i) {
            // With three items and item 1 fixed, items 0 and 2 are disabled; once the rule no
            // longer holds, all three are enabled and item 1 stays chosen.
            target.setItemEnabled(i, !fixing || i == fixed);
        }
    }
}

}  // namespace framecalc
