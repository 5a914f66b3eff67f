#include "ui/form_layout.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

// The section's choices as radio buttons, each with its label beside it,
// one row of 19 pixels apiece from the top of the group, and bound into one
// group for the arrow keys.
void AddChoices(QGroupBox* group, const form::TabForm& tab, const form::Section& section) {
    const std::string chosen = form::StartingChoice(tab, section);
    std::vector<std::pair<QRadioButton*, LinkLabel*>> rows;
    std::vector<QRadioButton*> buttons;
    int top = 18;
    for (const form::Choice& choice : section.choices) {
        QRadioButton* button = AddRadio(group, choice.name, 11, top, choice.value == chosen);
        LinkLabel* label =
            AddLabel(group, choice.labelName, 32, top + 1, Text(choice.text), Text(choice.hint),
                     choice.link ? LinkLabel::Purpose::Link : LinkLabel::Purpose::Text);
        if (!choice.enabled) {
            button->setEnabled(false);
            label->setEnabled(false);
        }
        rows.emplace_back(button, label);
        buttons.push_back(button);
        top += 19;
    }
    new RadioButtonGroup(buttons);
    for (const auto& [button, label] : rows) {
        NameAfter(button, label);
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
void AddCheck(QWidget* parent, const form::TabForm& tab, const form::Section& section,
              QRect place) {
    auto* box = Place(new QCheckBox(parent), section.name, place.x(), place.y(), place.width(),
                      place.height());
    box->setChecked(form::StartingCheck(tab, section));
    LinkLabel* label = AddLabel(parent, section.labelName, place.x() + 19, place.y() + 1,
                                Text(section.caption), Text(section.hint));
    NameAfter(box, label);
}

// The frame colours' swatches in two rows of five in the order of the
// table, the first swatch a pixel shorter than the others. Later images lie
// above earlier ones; the highlight comes last.
void AddColours(QWidget* sheet, const form::Section& section, QRect place) {
    QWidget* group = AddGroup<ColourGroup>(sheet, section.name, place.x(), place.y(), place.width(),
                                           place.height(), Text(section.caption));
    constexpr std::array<int, 5> kSwatchLefts{16, 56, 97, 138, 179};
    for (std::size_t i = 0; i < TornFrameColours.size(); ++i) {
        AddSwatch(group, TornFrameColours[i], kSwatchLefts[i % 5], i < 5 ? 25 : 55,
                  i == 0 ? 24 : 25);
    }
    Place(new SelectionHighlight(group), "ImageFrame", 13, 22, SelectionHighlight::kWidth,
          SelectionHighlight::kHeight);
}

// A section's controls at `place`, after the rule of its kind. A section of
// number edits makes only its group box: its edits have places of their own.
void AddSection(QWidget* sheet, const form::TabForm& tab, const form::Section& section,
                QRect place) {
    switch (section.kind) {
        case form::SectionKind::Numbers:
            AddSectionGroup(sheet, section, place);
            return;
        case form::SectionKind::Buttons:
            AddChoices(AddSectionGroup(sheet, section, place), tab, section);
            return;
        case form::SectionKind::Items:
            AddItems(sheet, tab, section, place);
            return;
        case form::SectionKind::Check:
            AddCheck(sheet, tab, section, place);
            return;
        case form::SectionKind::Colours:
            AddColours(sheet, section, place);
            return;
    }
}

const form::Section* SectionNamed(const form::TabForm& tab, std::string_view name) {
    for (const form::Section* section : tab.sections) {
        if (!section->name.empty() && section->name == name) {
            return section;
        }
    }
    return nullptr;
}

// The section of number edits that holds the edit `name`, or nothing.
std::pair<const form::Section*, const form::NumberField*> FieldNamed(const form::TabForm& tab,
                                                                     std::string_view name) {
    for (const form::Section* section : tab.sections) {
        for (const form::NumberField& field : section->fields) {
            if (field.name == name) {
                return {section, &field};
            }
        }
    }
    return {nullptr, nullptr};
}

const SheetPlaces* PlacesOf(const WindowForms& forms, const form::TabForm& tab) {
    for (const SheetPlaces& sheet : forms.places) {
        if (sheet.sheet == tab.sheetName) {
            return &sheet;
        }
    }
    return nullptr;
}

// The tab's controls in the order of its places, which is the tab order.
void BuildTab(QWidget* sheet, const form::TabForm& tab, const SheetPlaces& places) {
    for (const ControlPlace& at : places.places) {
        const QRect place(at.left, at.top, at.width, at.height);
        if (at.name == tab.buttonName) {
            AddButton(sheet, tab.buttonName, place.x(), place.y(), place.width(), place.height(),
                      Text(form::kCalculateText));
        } else if (const form::Section* section = SectionNamed(tab, at.name)) {
            AddSection(sheet, tab, *section, place);
        } else {
            const auto [holder, field] = FieldNamed(tab, at.name);
            QWidget* parent =
                holder->name.empty() ? sheet : sheet->findChild<QGroupBox*>(Text(holder->name));
            AddNumber(parent, tab, *field, place);
        }
    }
}

QString Quoted(std::string_view text) {
    return QStringLiteral("«%1»").arg(Text(text));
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
    // The links and the order, from left to right.
    struct BarLabel {
        LinkLabel* Form1Controls::*label;
        const char* name;
        int left;
        const char* text;
        const char* hint;
        LinkLabel::Purpose purpose;
    };
    static constexpr BarLabel kBarLabels[] = {
        {&Form1Controls::LabelKitten, "LabelKitten", 250, "МАСТЕРСКАЯ",
         "Ссылка в интернет на полную информацию по стендам", LinkLabel::Purpose::Link},
        {&Form1Controls::LabelKatalog, "LabelKatalog", 346, "КАТАЛОГ",
         "Ссылка в интернет на каталог стендов (pdf)", LinkLabel::Purpose::Link},
        {&Form1Controls::LabelPricelist, "LabelPricelist", 416, "ПРАЙС-ЛИСТ",
         "Ссылка в интернет на прайс-заявку (xls)", LinkLabel::Purpose::Link},
        {&Form1Controls::LabelDrive, "LabelDrive", 511, "ДОСТАВКА",
         "Ссылка в интернет для подбора варианта доставки", LinkLabel::Purpose::Link},
        {&Form1Controls::LabelZakaz, "LabelZakaz", 589, "ЗАКАЗАТЬ",
         "Сделать заказ по электронной почте", LinkLabel::Purpose::Command},
    };
    for (const BarLabel& each : kBarLabels) {
        c.*each.label = AddLabel(p, each.name, each.left, 6, QString::fromUtf8(each.text),
                                 QString::fromUtf8(each.hint), each.purpose);
    }
}

}  // namespace

std::optional<LayoutFault> CheckWindowForms(const WindowForms& forms) {
    const auto fault = [](const form::TabForm& tab, const QString& what) {
        return LayoutFault{
            QStringLiteral("вкладка %1: %2").arg(Quoted(tab.caption), what).toStdString()};
    };
    for (const form::TabForm* tab : forms.tabs) {
        const SheetPlaces* sheet = PlacesOf(forms, *tab);
        if (sheet == nullptr) {
            return fault(*tab, QStringLiteral("нет таблицы мест её элементов в окне"));
        }
        // What needs a place: the tab's button, every named section and
        // every number edit; an edit in a group comes after its group.
        struct Wanted {
            std::string_view name;
            QString what;
        };
        std::vector<Wanted> wanted{{tab->buttonName, QStringLiteral("у кнопки")}};
        for (const form::Section* section : tab->sections) {
            if (!section->name.empty()) {
                wanted.push_back({section->name, QStringLiteral("у раздела")});
            } else if (section->kind != form::SectionKind::Numbers) {
                return fault(*tab, QStringLiteral("у раздела без имени (%1) нет элемента в окне")
                                       .arg(Text(section->caption)));
            }
            for (const form::NumberField& field : section->fields) {
                wanted.push_back({field.name, QStringLiteral("у поля")});
            }
        }
        const auto isWanted = [&](std::string_view name) {
            return std::any_of(wanted.begin(), wanted.end(),
                               [&](const Wanted& each) { return each.name == name; });
        };
        for (const Wanted& each : wanted) {
            const auto count =
                std::count_if(sheet->places.begin(), sheet->places.end(),
                              [&](const ControlPlace& at) { return at.name == each.name; });
            if (count == 0) {
                return fault(*tab, QStringLiteral("%1 %2 нет элемента в окне: его места нет "
                                                  "в таблице мест окна (ui/form_geometry.h)")
                                       .arg(each.what, Quoted(each.name)));
            }
            if (count > 1) {
                return fault(*tab, QStringLiteral("у элемента %1 больше одного места в окне")
                                       .arg(Quoted(each.name)));
            }
        }
        std::vector<std::string_view> placed;
        for (const ControlPlace& at : sheet->places) {
            if (!isWanted(at.name)) {
                return fault(*tab, QStringLiteral("элемент %1 из таблицы мест окна не относится "
                                                  "ни к одному разделу формы")
                                       .arg(Quoted(at.name)));
            }
            const auto [holder, field] = FieldNamed(*tab, at.name);
            if (holder != nullptr && !holder->name.empty() &&
                std::find(placed.begin(), placed.end(), holder->name) == placed.end()) {
                return fault(*tab, QStringLiteral("поле %1 стоит в таблице мест раньше своей "
                                                  "группы %2")
                                       .arg(Quoted(at.name), Quoted(holder->name)));
            }
            placed.push_back(at.name);
        }
    }
    for (const SheetPlaces& sheet : forms.places) {
        if (std::none_of(forms.tabs.begin(), forms.tabs.end(),
                         [&](const form::TabForm* tab) { return tab->sheetName == sheet.sheet; })) {
            return LayoutFault{
                QStringLiteral("таблица мест окна %1 не относится ни к одной вкладке")
                    .arg(Quoted(sheet.sheet))
                    .toStdString()};
        }
    }
    return std::nullopt;
}

std::vector<LabeledEdit*> Form1Controls::NumberEdits() const {
    std::vector<LabeledEdit*> edits;
    for (const form::TabForm* tab : Forms.tabs) {
        for (const form::Section* section : tab->sections) {
            for (const form::NumberField& field : section->fields) {
                edits.push_back(Find<LabeledEdit>(field.name));
            }
        }
    }
    return edits;
}

std::vector<LinkLabel*> Form1Controls::Labels() const {
    std::vector<LinkLabel*> labels;
    for (const form::TabForm* tab : Forms.tabs) {
        for (const form::Section* section : tab->sections) {
            if (!section->labelName.empty()) {
                labels.push_back(Find<LinkLabel>(section->labelName));
            }
            for (const form::Choice& choice : section->choices) {
                if (!choice.labelName.empty()) {
                    labels.push_back(Find<LinkLabel>(choice.labelName));
                }
            }
        }
    }
    labels.insert(labels.end(), {LabelDescription, LabelKitten, LabelKatalog, LabelPricelist,
                                 LabelDrive, LabelZakaz});
    return labels;
}

std::vector<ColourSwatch*> Form1Controls::ColourImages() const {
    std::vector<ColourSwatch*> images;
    for (const form::TabForm* tab : Forms.tabs) {
        for (const form::Section* section : tab->sections) {
            if (section->kind == form::SectionKind::Colours) {
                for (const TornFrameColour& colour : TornFrameColours) {
                    images.push_back(Find<ColourSwatch>(colour.ImageName));
                }
            }
        }
    }
    return images;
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
    if (const auto fault = CheckWindowForms(c.Forms)) {
        throw std::logic_error(fault->text);
    }
    c.Window = &window;
    // Containers in the window's tab order.
    c.PageControl1 = Place(new QTabWidget(&window), "PageControl1", 0, 0, 233, 391);
    c.PageControl1->setDocumentMode(false);
    c.Sheets.clear();
    for (const form::TabForm* tab : c.Forms.tabs) {
        auto* sheet = new QWidget;
        sheet->setObjectName(Text(tab->sheetName));
        c.PageControl1->addTab(sheet, Text(tab->caption));
        c.Sheets.push_back(sheet);
    }
    for (std::size_t i = 0; i < c.Sheets.size(); ++i) {
        BuildTab(c.Sheets[i], *c.Forms.tabs[i], *PlacesOf(c.Forms, *c.Forms.tabs[i]));
    }
    c.PageControl1->setCurrentIndex(0);

    BuildAnswerArea(window, c);
    BuildBottomBar(window, c);

    // The style object belongs to the window and goes with it.
    auto* style = new FormStyle;
    style->setParent(&window);
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        group->setStyle(style);
    }
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
        box->setStyle(style);
        FitCaption(*box);
    }
}

}  // namespace framecalc
