// The controls of the main window and the building of its fixed layout:
// each tab generated from its form (form/tab_forms.h) and its places
// (ui/form_geometry.h), the answer area and the bottom bar as they stand.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "form/tab_forms.h"
#include "ui/answer_memo.h"
#include "ui/colour_images.h"
#include "ui/form_geometry.h"
#include "ui/labeled_edit.h"
#include "ui/link_label.h"
#include "ui/panel.h"
#include "ui/radio_group.h"

namespace framecalc {

// The window's tabs as their descriptions give them, and the tables that
// place them.
struct WindowForms {
    std::span<const form::TabForm* const> tabs = form::kTabForms;
    std::span<const SheetPlaces> places = kSheetPlaces;
};

// Why the window cannot be built from its forms: a section (or a number
// edit, a tab's button) with no place, a place that names none, a tab
// with no table of places. In the user's language: the start shows it.
struct LayoutFault {
    std::string text;
};

// The first fault of `forms`, or nothing when every section has its
// control and every place a section.
std::optional<LayoutFault> CheckWindowForms(const WindowForms& forms);

// The controls the handlers and the tests reach. A tab's controls are
// built from its description and found by name; the answer area and the
// bottom bar are no form's sections and keep their pointers.
struct Form1Controls {
    QWidget* Window = nullptr;
    QTabWidget* PageControl1 = nullptr;
    // One sheet a tab, in the order of the forms.
    std::vector<QWidget*> Sheets;

    // " Ответ "
    QGroupBox* GroupBoxOtvet = nullptr;
    LabeledEdit* EditVes = nullptr;
    LabeledEdit* EditPrice1 = nullptr;
    LabeledEdit* EditPrice2 = nullptr;
    AnswerMemo* MemoDescription = nullptr;
    LinkLabel* LabelDescription = nullptr;

    // Bottom bar
    Panel* Panel1 = nullptr;
    QCheckBox* CBOn = nullptr;
    LinkLabel* LabelKitten = nullptr;
    LinkLabel* LabelKatalog = nullptr;
    LinkLabel* LabelPricelist = nullptr;
    LinkLabel* LabelDrive = nullptr;
    LinkLabel* LabelZakaz = nullptr;

    // The control of that name and kind; a name the window lacks is a
    // fault of the program, thrown, never skipped.
    template <class W>
    W* Find(std::string_view name) const {
        W* found = Window->findChild<W*>(
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        if (found == nullptr) {
            throw std::logic_error("the window has no control " + std::string(name));
        }
        return found;
    }

    // The groups that several handlers serve, in the order of the forms
    // (the answer area's and the bottom bar's labels last).
    std::vector<LabeledEdit*> NumberEdits() const;
    std::vector<LinkLabel*> Labels() const;
    // ImageBlue to ImageColor, in the order of TornFrameColours.
    std::vector<ColourSwatch*> ColourImages() const;

    WindowForms Forms;
};

inline constexpr int kClientWidth = 655;
inline constexpr int kClientHeight = 417;

// The window itself: caption, fixed client size, title-bar buttons, stays
// on top, font and background.
void SetUpMainWindow(QWidget& window);

// Builds every control of `controls.Forms` as a child of `window` and
// fills `controls`; throws std::logic_error where CheckWindowForms finds a
// fault. No handler is bound here.
void BuildForm1Layout(QWidget& window, Form1Controls& controls);

}  // namespace framecalc
