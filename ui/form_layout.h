// The controls of the main window and the building of its fixed layout:
// every control with its name, kind, place, size, texts, defaults and
// settings, in tab order within each container.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>
#include <array>

#include "ui/answer_memo.h"
#include "ui/colour_images.h"
#include "ui/labeled_edit.h"
#include "ui/link_label.h"
#include "ui/panel.h"
#include "ui/radio_group.h"

namespace framecalc {

struct Form1Controls {
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;

    // "Рамки"
    QGroupBox* GroupBoxFrame1 = nullptr;
    LabeledEdit* EditWidthFrame = nullptr;
    LabeledEdit* EditHeightFrame = nullptr;
    LabeledEdit* EditMassFrame = nullptr;
    QGroupBox* GroupBoxFrame2 = nullptr;
    QRadioButton* RBFramePlastic = nullptr;
    LinkLabel* LabelFramePlastic = nullptr;
    QRadioButton* RBFrameSilver = nullptr;
    LinkLabel* LabelFrameSilver = nullptr;
    QRadioButton* RBFrameGold = nullptr;
    LinkLabel* LabelFrameGold = nullptr;
    QGroupBox* GroupBoxFrame3 = nullptr;
    QRadioButton* RBFrameNone = nullptr;
    LinkLabel* LabelFrameNone = nullptr;
    QRadioButton* RBFrameOrgalit = nullptr;
    LinkLabel* LabelFrameOrgalit = nullptr;
    QRadioButton* RBFramePlastic4 = nullptr;
    LinkLabel* LabelFramePlastic4 = nullptr;
    QCheckBox* CheckBoxFrameSteklo = nullptr;
    LinkLabel* Label1 = nullptr;
    QPushButton* ButtonCalcFrame = nullptr;

    // "Карманы"
    QGroupBox* GroupBoxPocket1 = nullptr;
    LabeledEdit* EditPocketWidth = nullptr;
    LabeledEdit* EditPocketHeight = nullptr;
    LabeledEdit* EditPocketMass = nullptr;
    QGroupBox* GroupBoxPocket2 = nullptr;
    QRadioButton* RBPocketPl = nullptr;
    LinkLabel* LabelPocketPl = nullptr;
    QRadioButton* RBPocketGl = nullptr;
    LinkLabel* LabelPocketGl = nullptr;
    QGroupBox* GroupBoxPocket3 = nullptr;
    QRadioButton* RBPocketSkotch = nullptr;
    LinkLabel* LabelPocketSkotch = nullptr;
    QRadioButton* RBPocketDerg = nullptr;
    LinkLabel* LabelPocketDerg = nullptr;
    QPushButton* ButtonCalcPocket = nullptr;

    // "Перекидные"
    QGroupBox* GroupBoxTorn1 = nullptr;
    QRadioButton* RBTornWall = nullptr;
    LinkLabel* LabelTornWall = nullptr;
    QRadioButton* RBTableFlow = nullptr;
    LinkLabel* LabelTableFlow = nullptr;
    QRadioButton* RBTornFlow = nullptr;
    LinkLabel* LabelTornFlow = nullptr;
    ColourGroup* GroupBoxTorn4 = nullptr;
    // ImageBlue to ImageColor, in the order of TornFrameColours.
    std::array<ColourSwatch*, TornFrameColours.size()> ColourImages{};
    SelectionHighlight* ImageFrame = nullptr;
    LabeledEdit* EditMassTornFrame = nullptr;
    RadioGroup* RGFormatTorn = nullptr;
    LabeledEdit* EditMassTorn = nullptr;
    RadioGroup* RGOrientTorn = nullptr;
    QPushButton* ButtonCalcTorn = nullptr;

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

    // The groups that several handlers serve.
    std::array<LabeledEdit*, 8> NumberEdits() const;
    std::array<LinkLabel*, 20> Labels() const;
};

inline constexpr int kClientWidth = 655;
inline constexpr int kClientHeight = 417;

// The window itself: caption, fixed client size, title-bar buttons, stays
// on top, font and background.
void SetUpMainWindow(QWidget& window);

// Builds every control as a child of `window` and fills `controls`. No
// handler is bound here.
void BuildForm1Layout(QWidget& window, Form1Controls& controls);

}  // namespace framecalc
