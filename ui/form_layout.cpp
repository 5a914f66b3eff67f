#include "ui/form_layout.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <string>

#include "ui/accessibility.h"
#include "ui/application.h"
#include "ui/form_style.h"
#include "ui/radio_button_group.h"

namespace framecalc {

namespace {

template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

template <class Group = QGroupBox>
Group* AddGroup(QWidget* parent, const char* name, int left, int top, int width, int height,
                const QString& caption) {
    auto* group = Place(new Group(caption, parent), name, left, top, width, height);
    group->setAccessibleName(caption.trimmed());
    return group;
}

LabeledEdit* AddEdit(QWidget* parent, const char* name, int left, int top, int width, int height,
                     const QString& caption, const QString& text, int maxLength,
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
LinkLabel* AddLabel(QWidget* parent, const char* name, int left, int top, const QString& text,
                    const QString& hint, LinkLabel::Purpose purpose = LinkLabel::Purpose::Text) {
    auto* label = new LinkLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setPurpose(purpose);
    label->placeAt(QPoint(left, top));
    label->setToolTip(hint);
    label->setAccessibleName(text);
    label->setAccessibleDescription(hint);
    return label;
}

QRadioButton* AddRadio(QWidget* parent, const char* name, int left, int top, bool checked) {
    auto* button = Place(new QRadioButton(parent), name, left, top, 15, 17);
    button->setChecked(checked);
    return button;
}

// The push buttons of the window: a focused one is pressed by Return and
// keypad Enter as well as by Space, as the original toolkit's are (Qt does
// that only for a dialog's buttons, and for buttons marked auto-default).
QPushButton* AddButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                       const QString& text) {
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
                         std::string(colour.ImageName).c_str(), left, top, 25, height);
    const QString hint =
        QString::fromUtf8(colour.Hint.data(), static_cast<qsizetype>(colour.Hint.size()));
    swatch->setToolTip(hint);
    swatch->setAccessibleName(hint);
    swatch->setAccessibleDescription(hint);
    return swatch;
}

// Hints that several controls share.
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

QString SizeHint() {
    return QStringLiteral("Размеры стенда указывать в миллиметрах");
}
QString QuantityHint() {
    return QStringLiteral("Чем больше количество одинаковых стендов - тем меньше цена");
}
QString LinkHint() {
    return QStringLiteral("Ссылка в интернет на описание");
}
QString NoLinkHint() {
    return QStringLiteral("Ссылка пока отключена");
}

void BuildFrameTab(QWidget* tab, Form1Controls& c) {
    c.GroupBoxFrame1 =
        AddGroup(tab, "GroupBoxFrame1", 4, 3, 218, 60, QStringLiteral(" Габариты рамки "));
    c.EditWidthFrame = AddEdit(c.GroupBoxFrame1, "EditWidthFrame", 11, 32, 62, 21,
                               QStringLiteral("ширина (мм)"), QStringLiteral("300"), 4, SizeHint());
    c.EditHeightFrame =
        AddEdit(c.GroupBoxFrame1, "EditHeightFrame", 79, 32, 62, 21, QStringLiteral("высота (мм)"),
                QStringLiteral("200"), 4, SizeHint());
    c.EditMassFrame = AddEdit(c.GroupBoxFrame1, "EditMassFrame", 147, 32, 62, 21,
                              QStringLiteral("количество"), QStringLiteral("1"), 3, QuantityHint());

    c.GroupBoxFrame2 =
        AddGroup(tab, "GroupBoxFrame2", 4, 69, 218, 84, QStringLiteral(" Материал рамки "));
    c.RBFramePlastic = AddRadio(c.GroupBoxFrame2, "RBFramePlastic", 11, 18, true);
    c.LabelFramePlastic =
        AddLabel(c.GroupBoxFrame2, "LabelFramePlastic", 32, 19, QStringLiteral("пластиковая рамка"),
                 QStringLiteral("Белая ПВХ рамка"));
    c.RBFrameSilver = AddRadio(c.GroupBoxFrame2, "RBFrameSilver", 11, 37, false);
    c.LabelFrameSilver = AddLabel(
        c.GroupBoxFrame2, "LabelFrameSilver", 32, 38, QStringLiteral("серебряный багет"),
        QStringLiteral("Алюминиевый багет Nielsen - матовое серебро"), LinkLabel::Purpose::Link);
    c.RBFrameGold = AddRadio(c.GroupBoxFrame2, "RBFrameGold", 11, 56, false);
    c.LabelFrameGold = AddLabel(
        c.GroupBoxFrame2, "LabelFrameGold", 32, 57, QStringLiteral("золотой багет"),
        QStringLiteral("Алюминиевый багет Nielsen - матовое золото"), LinkLabel::Purpose::Link);

    c.GroupBoxFrame3 =
        AddGroup(tab, "GroupBoxFrame3", 4, 159, 218, 84, QStringLiteral(" Основание рамки "));
    c.RBFrameNone = AddRadio(c.GroupBoxFrame3, "RBFrameNone", 11, 18, false);
    c.LabelFrameNone =
        AddLabel(c.GroupBoxFrame3, "LabelFrameNone", 32, 19, QStringLiteral("не нужно"),
                 QStringLiteral("Будет просто рамка - без всякого основания"));
    c.RBFrameOrgalit = AddRadio(c.GroupBoxFrame3, "RBFrameOrgalit", 11, 37, true);
    c.LabelFrameOrgalit = AddLabel(c.GroupBoxFrame3, "LabelFrameOrgalit", 32, 38,
                                   QStringLiteral("оргалит"), QStringLiteral("Обычное МДФ"));
    c.RBFramePlastic4 = AddRadio(c.GroupBoxFrame3, "RBFramePlastic4", 11, 56, false);
    c.LabelFramePlastic4 =
        AddLabel(c.GroupBoxFrame3, "LabelFramePlastic4", 32, 57, QStringLiteral("пластик 4мм"),
                 QStringLiteral("Вспененный ПВХ пластик"));

    c.CheckBoxFrameSteklo = Place(new QCheckBox(tab), "CheckBoxFrameSteklo", 4, 249, 13, 17);
    c.Label1 = AddLabel(tab, "Label1", 23, 250, QStringLiteral("защитное оргстекло 0,8мм"),
                        QStringLiteral("прозрачный антибликовый ПЭТ"));
    c.ButtonCalcFrame =
        AddButton(tab, "ButtonCalcFrame", 4, 335, 218, 25, QStringLiteral("Рассчитать"));

    new RadioButtonGroup({c.RBFramePlastic, c.RBFrameSilver, c.RBFrameGold});
    new RadioButtonGroup({c.RBFrameNone, c.RBFrameOrgalit, c.RBFramePlastic4});

    NameAfter(c.RBFramePlastic, c.LabelFramePlastic);
    NameAfter(c.RBFrameSilver, c.LabelFrameSilver);
    NameAfter(c.RBFrameGold, c.LabelFrameGold);
    NameAfter(c.RBFrameNone, c.LabelFrameNone);
    NameAfter(c.RBFrameOrgalit, c.LabelFrameOrgalit);
    NameAfter(c.RBFramePlastic4, c.LabelFramePlastic4);
    NameAfter(c.CheckBoxFrameSteklo, c.Label1);
}

void BuildPocketTab(QWidget* tab, Form1Controls& c) {
    c.GroupBoxPocket1 =
        AddGroup(tab, "GroupBoxPocket1", 4, 3, 218, 60, QStringLiteral(" Габариты кармана "));
    c.EditPocketWidth =
        AddEdit(c.GroupBoxPocket1, "EditPocketWidth", 11, 32, 62, 21, QStringLiteral("ширина (мм)"),
                QStringLiteral("300"), 4, SizeHint());
    c.EditPocketHeight =
        AddEdit(c.GroupBoxPocket1, "EditPocketHeight", 79, 32, 62, 21,
                QStringLiteral("высота (мм)"), QStringLiteral("200"), 4, SizeHint());
    c.EditPocketMass =
        AddEdit(c.GroupBoxPocket1, "EditPocketMass", 147, 32, 62, 21, QStringLiteral("количество"),
                QStringLiteral("1"), 3, QuantityHint());

    c.GroupBoxPocket2 =
        AddGroup(tab, "GroupBoxPocket2", 4, 69, 218, 60, QStringLiteral(" Вид кармана "));
    c.RBPocketPl = AddRadio(c.GroupBoxPocket2, "RBPocketPl", 11, 18, true);
    c.LabelPocketPl =
        AddLabel(c.GroupBoxPocket2, "LabelPocketPl", 32, 19, QStringLiteral("плоский карман"),
                 LinkHint(), LinkLabel::Purpose::Link);
    c.RBPocketGl = AddRadio(c.GroupBoxPocket2, "RBPocketGl", 11, 37, false);
    c.LabelPocketGl =
        AddLabel(c.GroupBoxPocket2, "LabelPocketGl", 32, 38, QStringLiteral("глубокий карман"),
                 LinkHint(), LinkLabel::Purpose::Link);

    c.GroupBoxPocket3 =
        AddGroup(tab, "GroupBoxPocket3", 4, 135, 218, 60, QStringLiteral(" Крепление кармана "));
    c.RBPocketSkotch = AddRadio(c.GroupBoxPocket3, "RBPocketSkotch", 11, 18, true);
    c.LabelPocketSkotch = AddLabel(c.GroupBoxPocket3, "LabelPocketSkotch", 32, 19,
                                   QStringLiteral("двусторонний скотч"), NoLinkHint());
    c.RBPocketDerg = AddRadio(c.GroupBoxPocket3, "RBPocketDerg", 11, 37, false);
    c.LabelPocketDerg = AddLabel(c.GroupBoxPocket3, "LabelPocketDerg", 32, 38,
                                 QStringLiteral("дистанционные держатели"), NoLinkHint());

    c.ButtonCalcPocket =
        AddButton(tab, "ButtonCalcPocket", 4, 335, 218, 25, QStringLiteral("Рассчитать"));

    new RadioButtonGroup({c.RBPocketPl, c.RBPocketGl});
    new RadioButtonGroup({c.RBPocketSkotch, c.RBPocketDerg});

    NameAfter(c.RBPocketPl, c.LabelPocketPl);
    NameAfter(c.RBPocketGl, c.LabelPocketGl);
    NameAfter(c.RBPocketSkotch, c.LabelPocketSkotch);
    NameAfter(c.RBPocketDerg, c.LabelPocketDerg);
}

// Built in tab order, which is not the order from top to bottom.
void BuildTornTab(QWidget* tab, Form1Controls& c) {
    c.GroupBoxTorn1 = AddGroup(tab, "GroupBoxTorn1", 4, 3, 218, 84,
                               QStringLiteral(" Конструкция перекидной системы "));
    c.RBTornWall = AddRadio(c.GroupBoxTorn1, "RBTornWall", 11, 18, true);
    c.LabelTornWall =
        AddLabel(c.GroupBoxTorn1, "LabelTornWall", 32, 19, QStringLiteral("настенная система"),
                 LinkHint(), LinkLabel::Purpose::Link);
    c.RBTableFlow = AddRadio(c.GroupBoxTorn1, "RBTableFlow", 11, 37, false);
    c.LabelTableFlow = AddLabel(c.GroupBoxTorn1, "LabelTableFlow", 32, 38,
                                QStringLiteral("настольная система"), LinkHint());
    c.RBTornFlow = AddRadio(c.GroupBoxTorn1, "RBTornFlow", 11, 56, false);
    c.LabelTornFlow = AddLabel(c.GroupBoxTorn1, "LabelTornFlow", 32, 57,
                               QStringLiteral("напольная система"), LinkHint());
    // Only the wall system is made.
    c.RBTableFlow->setEnabled(false);
    c.LabelTableFlow->setEnabled(false);
    c.RBTornFlow->setEnabled(false);
    c.LabelTornFlow->setEnabled(false);

    c.GroupBoxTorn4 = AddGroup<ColourGroup>(tab, "GroupBoxTorn4", 4, 239, 218, 90,
                                            QStringLiteral(" Цвет рамок перекидной системы "));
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

    c.EditMassTornFrame =
        AddEdit(tab, "EditMassTornFrame", 4, 148, 106, 21, QStringLiteral("Количество рамок"),
                QStringLiteral("5"), 2,
                QStringLiteral("Количество рамок Вашей перекидной системы - от 1 до 50"));

    c.RGFormatTorn = Place(
        new RadioGroup(QStringLiteral(" Формат рамок "),
                       {QStringLiteral("А4"), QStringLiteral("А3"), QStringLiteral("А2")}, 3, tab),
        "RGFormatTorn", 4, 93, 218, 36);
    c.RGFormatTorn->setItemIndex(0);
    c.RGFormatTorn->setToolTip(QStringLiteral("Формат рамок для перекидной системы"));
    c.RGFormatTorn->setAccessibleName(QStringLiteral("Формат рамок"));
    c.RGFormatTorn->setAccessibleDescription(c.RGFormatTorn->toolTip());

    c.EditMassTorn = AddEdit(
        tab, "EditMassTorn", 116, 148, 106, 21, QStringLiteral("Количество систем"),
        QStringLiteral("1"), 3,
        QStringLiteral("Чем больше количество одинаковых систем - тем меньше цена за штуку"));

    c.RGOrientTorn = Place(new RadioGroup(QStringLiteral("  Расположение перекидной системы  "),
                                          {QStringLiteral("книжная (вертикальная)"),
                                           QStringLiteral("альбомная (горизонтальная)")},
                                          1, tab),
                           "RGOrientTorn", 4, 175, 218, 58);
    c.RGOrientTorn->setItemIndex(0);
    c.RGOrientTorn->setToolTip(
        QStringLiteral("Книжный или альбомный вариант расположения рамок в перекидной системе"));
    c.RGOrientTorn->setAccessibleName(QStringLiteral("Расположение перекидной системы"));
    c.RGOrientTorn->setAccessibleDescription(c.RGOrientTorn->toolTip());

    c.ButtonCalcTorn =
        AddButton(tab, "ButtonCalcTorn", 4, 335, 218, 25, QStringLiteral("Рассчитать"));

    new RadioButtonGroup({c.RBTornWall, c.RBTableFlow, c.RBTornFlow});

    NameAfter(c.RBTornWall, c.LabelTornWall);
    NameAfter(c.RBTableFlow, c.LabelTableFlow);
    NameAfter(c.RBTornFlow, c.LabelTornFlow);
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
    c.TabSheet1 = new QWidget;
    c.TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    c.TabSheet2 = new QWidget;
    c.TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    c.TabSheet3 = new QWidget;
    c.TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    c.PageControl1->addTab(c.TabSheet1, QStringLiteral("Рамки"));
    c.PageControl1->addTab(c.TabSheet2, QStringLiteral("Карманы"));
    c.PageControl1->addTab(c.TabSheet3, QStringLiteral("Перекидные"));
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
