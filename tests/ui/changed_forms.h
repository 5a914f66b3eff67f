// The window's forms and places with one change each, as a developer may
// leave them: the builder takes these in place of the real ones.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "form/tab_forms.h"
#include "ui/form_geometry.h"
#include "ui/form_layout.h"

namespace framecalc::test {

enum class FormChange {
    SectionWithoutPlace,     // a check box "подвес" on the frame tab, no place for it
    SectionWithPlace,        // the same, with its place
    PlaceWithoutSection,     // its place, and no section
    EditWithoutPlace,        // the frame's quantity has no place
    PlaceTwice,              // the frame's button has two
    EditBeforeItsGroup,      // the frame's width placed before its group
    FourthTabWithoutPlaces,  // a fourth tab, no table of places for it
    FourthTab,               // a fourth tab with its places
    PlacesOfNoTab,           // a table of places for a tab there is not
};

// A copy of the real forms and places with `change`; it lends its tables
// to the window, so it stays where it is built.
class ChangedForms {
  public:
    static constexpr form::Section kPodves{.kind = form::SectionKind::Check,
                                           .name = "CheckBoxFramePodves",
                                           .key = "Podves",
                                           .caption = "подвес",
                                           .hint = "Подвес для стенда на стену",
                                           .labelName = "LabelFramePodves"};
    static constexpr ControlPlace kPodvesPlace{"CheckBoxFramePodves", 4, 272, 13, 17};

    explicit ChangedForms(FormChange change)
        : frameSections_(form::kFrameForm.sections.begin(), form::kFrameForm.sections.end()),
          frame_(form::kFrameForm),
          fourth_(form::kPocketForm),
          tabs_(form::kTabForms.begin(), form::kTabForms.end()),
          framePlaces_(std::begin(kFramePlaces), std::end(kFramePlaces)),
          places_(std::begin(kSheetPlaces), std::end(kSheetPlaces)) {
        fourth_.caption = "Подвесы";
        fourth_.sheetName = addedSheet_;
        const SheetPlaces fourthPlaces{addedSheet_, kPocketPlaces};
        switch (change) {
            case FormChange::SectionWithoutPlace:
                frameSections_.push_back(&kPodves);
                break;
            case FormChange::SectionWithPlace:
                frameSections_.push_back(&kPodves);
                framePlaces_.insert(framePlaces_.end() - 1, kPodvesPlace);
                break;
            case FormChange::PlaceWithoutSection:
                framePlaces_.insert(framePlaces_.end() - 1, kPodvesPlace);
                break;
            case FormChange::EditWithoutPlace:
                std::erase_if(framePlaces_,
                              [](const ControlPlace& at) { return at.name == "EditMassFrame"; });
                break;
            case FormChange::PlaceTwice:
                framePlaces_.push_back(framePlaces_.back());
                break;
            case FormChange::EditBeforeItsGroup:
                std::swap(framePlaces_[0], framePlaces_[1]);
                break;
            case FormChange::FourthTabWithoutPlaces:
                tabs_.push_back(&fourth_);
                break;
            case FormChange::FourthTab:
                tabs_.push_back(&fourth_);
                places_.push_back(fourthPlaces);
                break;
            case FormChange::PlacesOfNoTab:
                places_.push_back(fourthPlaces);
                break;
        }
        frame_.sections = frameSections_;
        tabs_[0] = &frame_;
        places_[0].places = framePlaces_;
    }
    ChangedForms(const ChangedForms&) = delete;
    ChangedForms& operator=(const ChangedForms&) = delete;

    WindowForms Forms() const { return {tabs_, places_}; }
    // The sheet of the tab added after the forms' own.
    const std::string& AddedSheet() const { return addedSheet_; }

  private:
    // Named after the tabs there are, so that a real tab added to the forms
    // does not meet it.
    std::string addedSheet_ = "TabSheet" + std::to_string(form::kTabForms.size() + 1);
    std::vector<const form::Section*> frameSections_;
    form::TabForm frame_;
    form::TabForm fourth_;
    std::vector<const form::TabForm*> tabs_;
    std::vector<ControlPlace> framePlaces_;
    std::vector<SheetPlaces> places_;
};

}  // namespace framecalc::test
