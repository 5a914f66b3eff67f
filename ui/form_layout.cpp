#include "ui/form_layout.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_values.h"
#include "form/tab_forms.h"
#include "ui/accessibility.h"
#include "ui/application.h"
#include "ui/form_style.h"
#include "ui/radio_button_group.h"

namespace framecalc {

namespace {

template <class W>
W* Place(W* widget, std::string_view name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    widget->setGeometry(left, top, width, height);
    return widget;
}

template <class Group = QGroupBox>
Group* AddGroup(QWidget* parent, std::string_view name, int left, int top, int width, int height,
                const QString& caption) {
    auto* group = Place(new Group(caption, parent), name, left, top, width, height);
    group->setAccessibleName(caption.trimmed());
    return group;
}

LabeledEdit* AddEdit(QWidget* parent, std::string_view name, int left, int top, int width,
                     int height, const QString& caption, const QString& text, int maxLength,
                     const QString& hint) {
    auto* edit = Place(new LabeledEdit(caption, parent), name, left, top, width, height);
    edit->setText(text);
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
    }
    edit->setToolTip(hint);
    edit->setAccessibleDescription(hint);
    return edit;
}

LabeledEdit* AddAnswerField(QWidget* parent, const char* name, int left, int top,
                            const QString& caption, const QString& hint) {
    LabeledEdit* edit = AddEdit(parent, name, left, top, 62, 21, caption, QString(), 0, hint);
    // Answers can be selected and copied but not edited.
    edit->setReadOnly(true);
    return edit;
}

// A label is sized to its text from its place, so it takes no size here.
LinkLabel* AddLabel(QWidget* parent, std::string_view name, int left, int top, const QString& text,
                    const QString& hint, LinkLabel::Purpose purpose = LinkLabel::Purpose::Text) {
    auto* label = new LinkLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    label->setPurpose(purpose);
    label->placeAt(QPoint(left, top));
    label->setToolTip(hint);
    label->setAccessibleName(text);
    label->setAccessibleDescription(hint);
    return label;
}

QRadioButton* AddRadio(QWidget* parent, std::string_view name, int left, int top, bool checked) {
    auto* button = Place(new QRadioButton(parent), name, left, top, 15, 17);
    button->setChecked(checked);
    return button;
}

// The push buttons of the window: a focused one is pressed by Return and
// keypad Enter as well as by Space, as the original toolkit's are (Qt does
// that only for a dialog's buttons, and for buttons marked auto-default).
QPushButton* AddButton(QWidget* parent, std::string_view name, int left, int top, int width,
                       int height, const QString& text) {
    auto* button = Place(new QPushButton(text, parent), name, left, top, width, height);
    button->setAutoDefault(true);
    return button;
}

// A bare button or box is named by the label beside it, for screen readers
// only: the label is not bound to it.
void NameAfter(QWidget* control, const LinkLabel* label) {
    control->setAccessibleName(label->text());
    control->setAccessibleDescription(label->toolTip());
}

ColourSwatch* AddSwatch(QWidget* parent, const TornFrameColour& colour, int left, int top,
                        int height) {
    auto* swatch = Place(new ColourSwatch(colour.Fill, QColor::fromRgb(colour.Rgb), parent),
                         colour.ImageName, left, top, 25, height);
    const QString hint =
        QString::fromUtf8(colour.Hint.data(), static_cast<qsizetype>(colour.Hint.size()));
    swatch->setToolTip(hint);
    swatch->setAccessibleName(hint);
    swatch->setAccessibleDescription(hint);
    return swatch;
}

// The sizes of the rows are those of the original font. Where this
// platform's font sets a check box's caption wider than its room (Tahoma on
// Windows rounds every advance up), the box grows to the right until the
// caption and its ink fit; it never shrinks.
void FitCaption(QCheckBox& box) {
    if (box.text().isEmpty()) {
        return;
    }
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    const QRect room = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    const QFontMetrics metrics(box.font());
    const int needed = QRect(0, 0, metrics.horizontalAdvance(box.text()), 1)
                           .united(metrics.boundingRect(box.text()))
                           .width();
    if (needed > room.width()) {
        box.resize(box.width() + needed - room.width(), box.height());
    }
}

// Where a description's texts meet Qt.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QGroupBox* AddSectionGroup(QWidget* parent, const form::Section& section, QRect place) {
    return AddGroup(parent, section.name, place.x(), place.y(), place.width(), place.height(),
                    Text(section.caption));
}

LabeledEdit* AddNumber(QWidget* parent, const form::TabForm& tab, const form::NumberField& field,
                       QRect place) {
    return AddEdit(parent, field.name, place.x(), place.y(), place.width(), place.height(),
                   Text(field.caption), Text(form::StartingText(tab, field)), field.maxLength,
                   Text(field.hint));
}

// Where a choice's radio button and label go.
struct ChoiceSlot {
    QRadioButton*& button;
    LinkLabel*& label;
};

// The section's choices as radio buttons, each with its label beside it,
// one row of 19 pixels apiece from the top of the group, and bound into one
// group for the arrow keys. The places take them in the section's order.
void AddChoices(QGroupBox* group, const form::TabForm& tab, const form::Section& section,
                std::initializer_list<ChoiceSlot> places) {
    if (places.size() != section.choices.size()) {
        throw std::logic_error("a section's choices and the window's controls differ");
    }
    const std::string chosen = form::StartingChoice(tab, section);
    std::vector<QRadioButton*> buttons;
    int top = 18;
    auto slot = places.begin();
    for (const form::Choice& choice : section.choices) {
        slot->button = AddRadio(group, choice.name, 11, top, choice.value == chosen);
        slot->label =
            AddLabel(group, choice.labelName, 32, top + 1, Text(choice.text), Text(choice.hint),
                     choice.link ? LinkLabel::Purpose::Link : LinkLabel::Purpose::Text);
        if (!choice.enabled) {
            slot->button->setEnabled(false);
            slot->label->setEnabled(false);
        }
        buttons.push_back(slot->button);
        top += 19;
        ++slot;
    }
    new RadioButtonGroup(buttons);
    for (const ChoiceSlot& each : places) {
        NameAfter(each.button, each.label);
    }
}

// A radio group of the section's items, its caption the section's.
RadioGroup* AddItems(QWidget* parent, const form::TabForm& tab, const form::Section& section,
                     QRect place) {
    QStringList items;
    for (const form::Choice& choice : section.choices) {
        items.push_back(Text(choice.text));
    }
    auto* group = Place(new RadioGroup(Text(section.caption), items, section.columns, parent),
                        section.name, place.x(), place.y(), place.width(), place.height());
    group->setItemIndex(form::ChoiceIndex(section, form::StartingChoice(tab, section)));
    group->setToolTip(Text(section.hint));
    group->setAccessibleName(Text(section.caption).trimmed());
    group->setAccessibleDescription(group->toolTip());
    return group;
}

// A bare check box with its caption on a label beside it.
QCheckBox* AddCheck(QWidget* parent, const form::TabForm& tab, const form::Section& section,
                    QPoint at, LinkLabel*& label) {
    auto* box = Place(new QCheckBox(parent), section.name, at.x(), at.y(), 13, 17);
    box->setChecked(form::StartingCheck(tab, section));
    label = AddLabel(parent, section.labelName, at.x() + 19, at.y() + 1, Text(section.caption),
                     Text(section.hint));
    NameAfter(box, label);
    return box;
}

// A group of three number edits side by side, as the sizes and quantity of
// a frame or a pocket stand.
QGroupBox* AddSizeGroup(QWidget* sheet, const form::TabForm& tab, const form::Section& section,
                        std::array<LabeledEdit**, 3> edits) {
    if (section.fields.size() != edits.size()) {
        throw std::logic_error("a section's fields and the window's edits differ");
    }
    QGroupBox* group = AddSectionGroup(sheet, section, {4, 3, 218, 60});
    constexpr std::array<int, 3> kLefts{11, 79, 147};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        *edits[i] = AddNumber(group, tab, section.fields[i], {kLefts[i], 32, 62, 21});
    }
    return group;
}

QPushButton* AddCalcButton(QWidget* sheet, const form::TabForm& tab) {
    return AddButton(sheet, tab.buttonName, 4, 335, 218, 25, Text(form::kCalculateText));
}

void BuildFrameTab(QWidget* tab, Form1Controls& c) {
    const form::TabForm& f = form::kFrameForm;
    c.GroupBoxFrame1 = AddSizeGroup(tab, f, form::kFrameSizes,
                                    {&c.EditWidthFrame, &c.EditHeightFrame, &c.EditMassFrame});

    c.GroupBoxFrame2 = AddSectionGroup(tab, form::kFrameMaterial, {4, 69, 218, 84});
    AddChoices(c.GroupBoxFrame2, f, form::kFrameMaterial,
               {{c.RBFramePlastic, c.LabelFramePlastic},
                {c.RBFrameSilver, c.LabelFrameSilver},
                {c.RBFrameGold, c.LabelFrameGold}});

    c.GroupBoxFrame3 = AddSectionGroup(tab, form::kFrameBase, {4, 159, 218, 84});
    AddChoices(c.GroupBoxFrame3, f, form::kFrameBase,
               {{c.RBFrameNone, c.LabelFrameNone},
                {c.RBFrameOrgalit, c.LabelFrameOrgalit},
                {c.RBFramePlastic4, c.LabelFramePlastic4}});

    c.CheckBoxFrameSteklo = AddCheck(tab, f, form::kFrameSteklo, {4, 249}, c.Label1);
    c.ButtonCalcFrame = AddCalcButton(tab, f);
}

void BuildPocketTab(QWidget* tab, Form1Controls& c) {
    const form::TabForm& f = form::kPocketForm;
    c.GroupBoxPocket1 = AddSizeGroup(tab, f, form::kPocketSizes,
                                     {&c.EditPocketWidth, &c.EditPocketHeight, &c.EditPocketMass});

    c.GroupBoxPocket2 = AddSectionGroup(tab, form::kPocketKind, {4, 69, 218, 60});
    AddChoices(c.GroupBoxPocket2, f, form::kPocketKind,
               {{c.RBPocketPl, c.LabelPocketPl}, {c.RBPocketGl, c.LabelPocketGl}});

    c.GroupBoxPocket3 = AddSectionGroup(tab, form::kPocketMounting, {4, 135, 218, 60});
    AddChoices(c.GroupBoxPocket3, f, form::kPocketMounting,
               {{c.RBPocketSkotch, c.LabelPocketSkotch}, {c.RBPocketDerg, c.LabelPocketDerg}});

    c.ButtonCalcPocket = AddCalcButton(tab, f);
}

// Built in tab order, which is not the order from top to bottom.
void BuildTornTab(QWidget* tab, Form1Controls& c) {
    const form::TabForm& f = form::kTornForm;
    c.GroupBoxTorn1 = AddSectionGroup(tab, form::kTornConstruction, {4, 3, 218, 84});
    AddChoices(c.GroupBoxTorn1, f, form::kTornConstruction,
               {{c.RBTornWall, c.LabelTornWall},
                {c.RBTableFlow, c.LabelTableFlow},
                {c.RBTornFlow, c.LabelTornFlow}});

    c.GroupBoxTorn4 = AddGroup<ColourGroup>(tab, form::kTornColours.name, 4, 239, 218, 90,
                                            Text(form::kTornColours.caption));
    QWidget* g = c.GroupBoxTorn4;
    // Two rows of five in the order of the table, the first swatch a pixel
    // shorter than the others. Later images lie above earlier ones; the
    // highlight comes last.
    constexpr std::array<int, 5> kSwatchLefts{16, 56, 97, 138, 179};
    for (std::size_t i = 0; i < TornFrameColours.size(); ++i) {
        c.ColourImages[i] = AddSwatch(g, TornFrameColours[i], kSwatchLefts[i % 5], i < 5 ? 25 : 55,
                                      i == 0 ? 24 : 25);
    }
    c.ImageFrame = Place(new SelectionHighlight(g), "ImageFrame", 13, 22,
                         SelectionHighlight::kWidth, SelectionHighlight::kHeight);

    const auto& counts = form::kTornCounts.fields;
    c.EditMassTornFrame = AddNumber(tab, f, counts[0], {4, 148, 106, 21});
    c.RGFormatTorn = AddItems(tab, f, form::kTornFormat, {4, 93, 218, 36});
    c.EditMassTorn = AddNumber(tab, f, counts[1], {116, 148, 106, 21});
    c.RGOrientTorn = AddItems(tab, f, form::kTornOrientation, {4, 175, 218, 58});
    c.ButtonCalcTorn = AddCalcButton(tab, f);
}

void BuildAnswerArea(QWidget& window, Form1Controls& c) {
    c.GroupBoxOtvet =
        AddGroup(&window, "GroupBoxOtvet", 239, 0, 416, 391, QStringLiteral(" Ответ "));
    QWidget* g = c.GroupBoxOtvet;
    c.EditVes = AddAnswerField(g, "EditVes", 11, 36, QStringLiteral("вес (кг)"),
                               QStringLiteral("Примерный вес для расчета доставки"));
    c.EditPrice1 = AddAnswerField(g, "EditPrice1", 79, 36, QStringLiteral("цена (руб)"),
                                  QStringLiteral("Цена за одну расчетную единицу"));
    c.EditPrice2 = AddAnswerField(
        g, "EditPrice2", 146, 36, QStringLiteral("цена (опт)"),
        QStringLiteral(
            "Цена за указанное количество изделий - чем больше, тем меньше цена за штуку"));
    c.MemoDescription = Place(new AnswerMemo(g), "MemoDescription", 2, 82, 412, 307);
    // Named by the caption above it: it holds the description of the answer.
    c.MemoDescription->setAccessibleName(QStringLiteral("Описание"));
    c.LabelDescription = AddLabel(g, "LabelDescription", 11, 63, QStringLiteral("Описание"),
                                  QStringLiteral("Нажмите, чтобы открыть описание в WORD"),
                                  LinkLabel::Purpose::Command);
}

void BuildBottomBar(QWidget& window, Form1Controls& c) {
    c.Panel1 = Place(new Panel(&window), "Panel1", 0, 391, kClientWidth, 26);
    // It has no caption: named by what it holds, for screen readers only.
    c.Panel1->setAccessibleName(QStringLiteral("Интернет-ссылки и заказ"));
    QWidget* p = c.Panel1;
    c.CBOn =
        Place(new QCheckBox(QStringLiteral("ВКЛЮЧИТЬ интернет-ссылки"), p), "CBOn", 4, 4, 165, 17);
    c.LabelKitten = AddLabel(p, "LabelKitten", 250, 6, QStringLiteral("МАСТЕРСКАЯ"),
                             QStringLiteral("Ссылка в интернет на полную информацию по стендам"),
                             LinkLabel::Purpose::Link);
    c.LabelKatalog = AddLabel(p, "LabelKatalog", 346, 6, QStringLiteral("КАТАЛОГ"),
                              QStringLiteral("Ссылка в интернет на каталог стендов (pdf)"),
                              LinkLabel::Purpose::Link);
    c.LabelPricelist = AddLabel(p, "LabelPricelist", 416, 6, QStringLiteral("ПРАЙС-ЛИСТ"),
                                QStringLiteral("Ссылка в интернет на прайс-заявку (xls)"),
                                LinkLabel::Purpose::Link);
    c.LabelDrive = AddLabel(p, "LabelDrive", 511, 6, QStringLiteral("ДОСТАВКА"),
                            QStringLiteral("Ссылка в интернет для подбора варианта доставки"),
                            LinkLabel::Purpose::Link);
    c.LabelZakaz =
        AddLabel(p, "LabelZakaz", 589, 6, QStringLiteral("ЗАКАЗАТЬ"),
                 QStringLiteral("Сделать заказ по электронной почте"), LinkLabel::Purpose::Command);
}

}  // namespace

std::array<LabeledEdit*, 8> Form1Controls::NumberEdits() const {
    return {EditWidthFrame,   EditHeightFrame, EditMassFrame,     EditPocketWidth,
            EditPocketHeight, EditPocketMass,  EditMassTornFrame, EditMassTorn};
}

std::array<LinkLabel*, 20> Form1Controls::Labels() const {
    return {Label1,         LabelFramePlastic, LabelFrameSilver,   LabelFrameGold,
            LabelFrameNone, LabelFrameOrgalit, LabelFramePlastic4, LabelPocketPl,
            LabelPocketGl,  LabelPocketSkotch, LabelPocketDerg,    LabelTornWall,
            LabelTableFlow, LabelTornFlow,     LabelDescription,   LabelKitten,
            LabelKatalog,   LabelPricelist,    LabelDrive,         LabelZakaz};
}

void SetUpMainWindow(QWidget& window) {
    // Before any control exists, so that assistive tools meet each one
    // through its own interface.
    InstallAccessibleInterfaces();
    window.setWindowTitle(QStringLiteral("Калькулятор багета, карманов и перекидных устройств"));
    // A top-level window without a parent has a task-bar button of its own.
    // On Windows the fixed window has the thin border of a fixed-size window,
    // without a sizing frame (the desktop would otherwise offer to resize it).
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    window.setFixedSize(kClientWidth, kClientHeight);
    window.setFont(WindowFont());
    window.setBackgroundRole(QPalette::Button);
    window.setAutoFillBackground(true);
}

void BuildForm1Layout(QWidget& window, Form1Controls& c) {
    // Containers in the window's tab order.
    c.PageControl1 = Place(new QTabWidget(&window), "PageControl1", 0, 0, 233, 391);
    c.PageControl1->setDocumentMode(false);
    QWidget** sheets[] = {&c.TabSheet1, &c.TabSheet2, &c.TabSheet3};
    for (std::size_t i = 0; i < form::kTabForms.size(); ++i) {
        const form::TabForm& tab = *form::kTabForms[i];
        *sheets[i] = new QWidget;
        (*sheets[i])->setObjectName(Text(tab.sheetName));
        c.PageControl1->addTab(*sheets[i], Text(tab.caption));
    }
    BuildFrameTab(c.TabSheet1, c);
    BuildPocketTab(c.TabSheet2, c);
    BuildTornTab(c.TabSheet3, c);
    c.PageControl1->setCurrentIndex(0);

    BuildAnswerArea(window, c);
    BuildBottomBar(window, c);

    // The style object belongs to the window and goes with it.
    auto* style = new FormStyle;
    style->setParent(&window);
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        group->setStyle(style);
    }
    c.CBOn->setStyle(style);
    c.CheckBoxFrameSteklo->setStyle(style);
    for (QCheckBox* box : {c.CBOn, c.CheckBoxFrameSteklo}) {
        FitCaption(*box);
    }
}

}  // namespace framecalc
