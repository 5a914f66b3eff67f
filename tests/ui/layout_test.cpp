// The built window against its layout tables: every control's kind,
// parent, place, size, texts, hint, defaults and settings, then the
// window's own settings, fonts, tab order and accessible names.
#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QtTest>

#include "tests/ui/changed_forms.h"
#include "tests/ui/form_fixture.h"
#include "ui/form_binding.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

// What a row expects beyond place and text. The checked states are compared on buttons, ReadOnly
// on labelled edits; the memo's read-only setting is verified whatever its row says. The two
// disabled states expect a disabled control, the other four an enabled one. None on a labelled
// edit still demands that it can be edited, and on a push button it leaves the checked state
// uncompared.
enum class State { None, Checked, Unchecked, Disabled, ReadOnly, DisabledUnchecked };

// One expected control. The strings are pointers to literals, so a row owns nothing and the table
// can be constant. The last three fields have defaults, which lets a row for a plain control stop
// after its hint.
struct Row {
    // The object name, which serves both as the key for finding the widget and as the tag of the
    // test row, so a failure names its control.
    const char* name;
    const char* kind;
    const char* parent;
    // Relative to the parent widget, as QWidget::geometry() is. For a link label just the top-left
    // corner is compared, and for a captioned check box the width is a minimum.
    QRect geometry;
    const char* text;  // own text: caption, title, edit text
    const char* hint;
    // Zero means that no limit was set, and the edit is then expected to report QLineEdit's own
    // default of 32767.
    int maxLength = 0;
    State state = State::None;
    // Read for labelled edits alone. A row of that kind needs it, because the caption's text is
    // compared with it.
    const char* editLabel = nullptr;  // caption label of a labelled edit
};

// Kinds are spelt as the meta-object reports them, namespace included. The comparison is exact, so
// a control of a derived class does not pass for its base class: a framecalc::ColourGroup does not
// match a QGroupBox row.
constexpr char kPage[] = "QTabWidget";
constexpr char kGroup[] = "QGroupBox";
constexpr char kColourGroup[] = "framecalc::ColourGroup";
constexpr char kEdit[] = "framecalc::LabeledEdit";
constexpr char kLabel[] = "framecalc::LinkLabel";
constexpr char kRadio[] = "QRadioButton";
constexpr char kCheck[] = "QCheckBox";
constexpr char kButton[] = "QPushButton";
constexpr char kRadioGroup[] = "framecalc::RadioGroup";
constexpr char kImage[] = "framecalc::ColourSwatch";
constexpr char kHighlight[] = "framecalc::SelectionHighlight";
constexpr char kMemo[] = "framecalc::AnswerMemo";
constexpr char kPanel[] = "framecalc::Panel";

// Hints that several rows share. Two of them are also expected as accessible descriptions further
// down, so a changed hint has to be changed here once.
constexpr char kSize[] = "Размеры стенда указывать в миллиметрах";
constexpr char kQty[] = "Чем больше количество одинаковых стендов - тем меньше цена";
constexpr char kLink[] = "Ссылка в интернет на описание";
constexpr char kOff[] = "Ссылка пока отключена";

// The order of the rows carries no meaning: one test walks them by index, the others put the names
// in a set. Texts are compared exactly, so the spaces around the group titles belong to the
// expectation, including the double ones in the title of RGOrientTorn.
const Row kRows[] = {
    {"PageControl1", kPage, "Form1", {0, 0, 233, 391}, "", ""},
    {"GroupBoxOtvet", kGroup, "Form1", {239, 0, 416, 391}, " Ответ ", ""},
    {"Panel1", kPanel, "Form1", {0, 391, 655, 26}, "", ""},
    // "Рамки"
    {"GroupBoxFrame1", kGroup, "TabSheet1", {4, 3, 218, 60}, " Габариты рамки ", ""},
    {"EditWidthFrame",
     kEdit,
     "GroupBoxFrame1",
     {11, 32, 62, 21},
     "300",
     kSize,
     4,
     State::None,
     "ширина (мм)"},
    {"EditHeightFrame",
     kEdit,
     "GroupBoxFrame1",
     {79, 32, 62, 21},
     "200",
     kSize,
     4,
     State::None,
     "высота (мм)"},
    {"EditMassFrame",
     kEdit,
     "GroupBoxFrame1",
     {147, 32, 62, 21},
     "1",
     kQty,
     3,
     State::None,
     "количество"},
    {"GroupBoxFrame2", kGroup, "TabSheet1", {4, 69, 218, 84}, " Материал рамки ", ""},
    {"RBFramePlastic", kRadio, "GroupBoxFrame2", {11, 18, 15, 17}, "", "", 0, State::Checked},
    {"LabelFramePlastic",
     kLabel,
     "GroupBoxFrame2",
     {32, 19, 98, 13},
     "пластиковая рамка",
     "Белая ПВХ рамка"},
    {"RBFrameSilver", kRadio, "GroupBoxFrame2", {11, 37, 15, 17}, "", "", 0, State::Unchecked},
    {"LabelFrameSilver",
     kLabel,
     "GroupBoxFrame2",
     {32, 38, 93, 13},
     "серебряный багет",
     "Алюминиевый багет Nielsen - матовое серебро"},
    {"RBFrameGold", kRadio, "GroupBoxFrame2", {11, 56, 15, 17}, "", "", 0, State::Unchecked},
    {"LabelFrameGold",
     kLabel,
     "GroupBoxFrame2",
     {32, 57, 73, 13},
     "золотой багет",
     "Алюминиевый багет Nielsen - матовое золото"},
    {"GroupBoxFrame3", kGroup, "TabSheet1", {4, 159, 218, 84}, " Основание рамки ", ""},
    {"RBFrameNone", kRadio, "GroupBoxFrame3", {11, 18, 15, 17}, "", "", 0, State::Unchecked},
    {"LabelFrameNone",
     kLabel,
     "GroupBoxFrame3",
     {32, 19, 47, 13},
     "не нужно",
     "Будет просто рамка - без всякого основания"},
    {"RBFrameOrgalit", kRadio, "GroupBoxFrame3", {11, 37, 15, 17}, "", "", 0, State::Checked},
    {"LabelFrameOrgalit", kLabel, "GroupBoxFrame3", {32, 38, 41, 13}, "оргалит", "Обычное МДФ"},
    {"RBFramePlastic4", kRadio, "GroupBoxFrame3", {11, 56, 15, 17}, "", "", 0, State::Unchecked},
    {"LabelFramePlastic4",
     kLabel,
     "GroupBoxFrame3",
     {32, 57, 62, 13},
     "пластик 4мм",
     "Вспененный ПВХ пластик"},
    {"CheckBoxFrameSteklo", kCheck, "TabSheet1", {4, 249, 13, 17}, "", "", 0, State::Unchecked},
    {"Label1",
     kLabel,
     "TabSheet1",
     {23, 250, 136, 13},
     "защитное оргстекло 0,8мм",
     "прозрачный антибликовый ПЭТ"},
    {"ButtonCalcFrame", kButton, "TabSheet1", {4, 335, 218, 25}, "Рассчитать", ""},
    // "Карманы"
    {"GroupBoxPocket1", kGroup, "TabSheet2", {4, 3, 218, 60}, " Габариты кармана ", ""},
    {"EditPocketWidth",
     kEdit,
     "GroupBoxPocket1",
     {11, 32, 62, 21},
     "300",
     kSize,
     4,
     State::None,
     "ширина (мм)"},
    {"EditPocketHeight",
     kEdit,
     "GroupBoxPocket1",
     {79, 32, 62, 21},
     "200",
     kSize,
     4,
     State::None,
     "высота (мм)"},
    {"EditPocketMass",
     kEdit,
     "GroupBoxPocket1",
     {147, 32, 62, 21},
     "1",
     kQty,
     3,
     State::None,
     "количество"},
    {"GroupBoxPocket2", kGroup, "TabSheet2", {4, 69, 218, 60}, " Вид кармана ", ""},
    {"RBPocketPl", kRadio, "GroupBoxPocket2", {11, 18, 15, 17}, "", "", 0, State::Checked},
    {"LabelPocketPl", kLabel, "GroupBoxPocket2", {32, 19, 80, 13}, "плоский карман", kLink},
    {"RBPocketGl", kRadio, "GroupBoxPocket2", {11, 37, 15, 17}, "", "", 0, State::Unchecked},
    {"LabelPocketGl", kLabel, "GroupBoxPocket2", {32, 38, 86, 13}, "глубокий карман", kLink},
    {"GroupBoxPocket3", kGroup, "TabSheet2", {4, 135, 218, 60}, " Крепление кармана ", ""},
    {"RBPocketSkotch", kRadio, "GroupBoxPocket3", {11, 18, 15, 17}, "", "", 0, State::Checked},
    {"LabelPocketSkotch", kLabel, "GroupBoxPocket3", {32, 19, 104, 13}, "двусторонний скотч", kOff},
    {"RBPocketDerg", kRadio, "GroupBoxPocket3", {11, 37, 15, 17}, "", "", 0, State::Unchecked},
    {"LabelPocketDerg",
     kLabel,
     "GroupBoxPocket3",
     {32, 38, 140, 13},
     "дистанционные держатели",
     kOff},
    {"ButtonCalcPocket", kButton, "TabSheet2", {4, 335, 218, 25}, "Рассчитать", ""},
    // "Перекидные"
    {"GroupBoxTorn1", kGroup, "TabSheet3", {4, 3, 218, 84}, " Конструкция перекидной системы ", ""},
    {"RBTornWall", kRadio, "GroupBoxTorn1", {11, 18, 15, 17}, "", "", 0, State::Checked},
    {"LabelTornWall", kLabel, "GroupBoxTorn1", {32, 19, 96, 13}, "настенная система", kLink},
    {"RBTableFlow", kRadio, "GroupBoxTorn1", {11, 37, 15, 17}, "", "", 0, State::DisabledUnchecked},
    {"LabelTableFlow",
     kLabel,
     "GroupBoxTorn1",
     {32, 38, 102, 13},
     "настольная система",
     kLink,
     0,
     State::Disabled},
    {"RBTornFlow", kRadio, "GroupBoxTorn1", {11, 56, 15, 17}, "", "", 0, State::DisabledUnchecked},
    {"LabelTornFlow",
     kLabel,
     "GroupBoxTorn1",
     {32, 57, 97, 13},
     "напольная система",
     kLink,
     0,
     State::Disabled},
    {"GroupBoxTorn4",
     kColourGroup,
     "TabSheet3",
     {4, 239, 218, 90},
     " Цвет рамок перекидной системы ",
     ""},
    {"ImageBlue", kImage, "GroupBoxTorn4", {16, 25, 25, 24}, "", "Синий"},
    {"ImageGreen", kImage, "GroupBoxTorn4", {56, 25, 25, 25}, "", "Зеленый"},
    {"ImageRed", kImage, "GroupBoxTorn4", {97, 25, 25, 25}, "", "Красный"},
    {"ImageOrange", kImage, "GroupBoxTorn4", {138, 25, 25, 25}, "", "Оранжевый"},
    {"ImageYellow", kImage, "GroupBoxTorn4", {179, 25, 25, 25}, "", "Желтый"},
    {"ImageTransparent", kImage, "GroupBoxTorn4", {16, 55, 25, 25}, "", "Прозрачный"},
    {"ImageWhite", kImage, "GroupBoxTorn4", {56, 55, 25, 25}, "", "Белый"},
    {"ImageGray", kImage, "GroupBoxTorn4", {97, 55, 25, 25}, "", "Серый"},
    {"ImageBlack", kImage, "GroupBoxTorn4", {138, 55, 25, 25}, "", "Черный"},
    {"ImageColor", kImage, "GroupBoxTorn4", {179, 55, 25, 25}, "", "Ассорти"},
    {"ImageFrame", kHighlight, "GroupBoxTorn4", {13, 22, 31, 30}, "", ""},
    {"EditMassTornFrame",
     kEdit,
     "TabSheet3",
     {4, 148, 106, 21},
     "5",
     "Количество рамок Вашей перекидной системы - от 1 до 50",
     2,
     State::None,
     "Количество рамок"},
    {"RGFormatTorn",
     kRadioGroup,
     "TabSheet3",
     {4, 93, 218, 36},
     " Формат рамок ",
     "Формат рамок для перекидной системы"},
    {"EditMassTorn",
     kEdit,
     "TabSheet3",
     {116, 148, 106, 21},
     "1",
     "Чем больше количество одинаковых систем - тем меньше цена за штуку",
     3,
     State::None,
     "Количество систем"},
    {"RGOrientTorn",
     kRadioGroup,
     "TabSheet3",
     {4, 175, 218, 58},
     "  Расположение перекидной системы  ",
     "Книжный или альбомный вариант расположения рамок в перекидной системе"},
    {"ButtonCalcTorn", kButton, "TabSheet3", {4, 335, 218, 25}, "Рассчитать", ""},
    // " Ответ "
    {"EditVes",
     kEdit,
     "GroupBoxOtvet",
     {11, 36, 62, 21},
     "",
     "Примерный вес для расчета доставки",
     0,
     State::ReadOnly,
     "вес (кг)"},
    {"EditPrice1",
     kEdit,
     "GroupBoxOtvet",
     {79, 36, 62, 21},
     "",
     "Цена за одну расчетную единицу",
     0,
     State::ReadOnly,
     "цена (руб)"},
    {"EditPrice2",
     kEdit,
     "GroupBoxOtvet",
     {146, 36, 62, 21},
     "",
     "Цена за указанное количество изделий - чем больше, тем меньше цена за штуку",
     0,
     State::ReadOnly,
     "цена (опт)"},
    {"MemoDescription", kMemo, "GroupBoxOtvet", {2, 82, 412, 307}, "", "", 0, State::ReadOnly},
    {"LabelDescription",
     kLabel,
     "GroupBoxOtvet",
     {11, 63, 49, 13},
     "Описание",
     "Нажмите, чтобы открыть описание в WORD"},
    // Bottom bar
    {"CBOn",
     kCheck,
     "Panel1",
     {4, 4, 165, 17},
     "ВКЛЮЧИТЬ интернет-ссылки",
     "",
     0,
     State::Unchecked},
    {"LabelKitten",
     kLabel,
     "Panel1",
     {250, 6, 68, 13},
     "МАСТЕРСКАЯ",
     "Ссылка в интернет на полную информацию по стендам"},
    {"LabelKatalog",
     kLabel,
     "Panel1",
     {346, 6, 48, 13},
     "КАТАЛОГ",
     "Ссылка в интернет на каталог стендов (pdf)"},
    {"LabelPricelist",
     kLabel,
     "Panel1",
     {416, 6, 65, 13},
     "ПРАЙС-ЛИСТ",
     "Ссылка в интернет на прайс-заявку (xls)"},
    {"LabelDrive",
     kLabel,
     "Panel1",
     {511, 6, 56, 13},
     "ДОСТАВКА",
     "Ссылка в интернет для подбора варианта доставки"},
    {"LabelZakaz",
     kLabel,
     "Panel1",
     {589, 6, 52, 13},
     "ЗАКАЗАТЬ",
     "Сделать заказ по электронной почте"},
};

// Narrow literals here hold UTF-8. A null pointer gives a null QString, which QCOMPARE takes as
// equal to an empty one.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Where a line of text really puts its ink when drawn with `font`, relative
// to the top-left of its line box (the baseline one ascent below).
QRect InkOf(const QString& text, const QFont& font) {
    // The text is drawn on a white image with room to spare on each side, so that ink reaching
    // outside the line box is still caught. With a line height of 13 the pad is 26, the image is
    // 78 high and the line box takes rows 26 to 38.
    const QFontMetrics metrics(font);
    const int pad = 2 * metrics.height();
    QImage image(metrics.horizontalAdvance(text) + 2 * pad, 3 * pad, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Given a point, drawText puts the baseline there, not the top of the line. Adding the ascent
    // brings the top of the line box to the pad, which the final shift relies on.
    painter.drawText(QPoint(pad, pad + metrics.ascent()), text);
    // The painter has to let go of the image before its pixels are read.
    painter.end();
    // A null rectangle is the neutral start: united with the first ink pixel it becomes that
    // pixel, and it grows from there.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Anything that is not pure white counts, so the pale edge pixels of smoothed glyphs
            // are ink too.
            if (image.pixel(x, y) != QColor(Qt::white).rgb()) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    // Back to line box coordinates: a negative left or top means ink that hangs out of the box. A
    // text without ink leaves the rectangle null, and it stays null when moved, so the union in
    // TextBox ignores it.
    return ink.translated(-pad, -pad);
}

// The line box of a text with its ink, relative to the line box.
QRect TextBox(const QString& text, const QFont& font) {
    // Both parts are needed. Spaces take up advance without leaving ink, while a slanted or
    // overhanging glyph can put ink outside its advance; a control that shows the text whole has
    // to hold the union.
    const QFontMetrics metrics(font);
    return QRect(0, 0, metrics.horizontalAdvance(text), metrics.height()).united(InkOf(text, font));
}

// Tries the kinds in turn, since Qt has no common text property for them. A widget of none of
// these kinds gives a null string, which matches the empty text in its row.
QString OwnText(QWidget* w) {
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return group->title();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* memo = qobject_cast<AnswerMemo*>(w)) {
        return memo->text();
    }
    return QString();
}

}  // namespace

// Lets the type travel through a test data column, from addColumn to QFETCH. The macro specialises
// a Qt template, so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(framecalc::test::FormChange)

class LayoutTest : public FormTest {
    Q_OBJECT
  private slots:
    // Qt Test pairs a function with the data function of the same name plus "_data", and runs the
    // base class's init and cleanup around every row. Each row of the table is therefore checked
    // on a window of its own, and no row sees what another one did.
    void controlMatchesItsRow_data();
    void controlMatchesItsRow();
    void everyControlIsInTheTable();
    void tabsAndTheirOrder();
    void radioGroupItems();
    void windowSettings();
    void everyControlUsesTheWindowFont();
    void tabOrder();
    void labelsShowTheHandAndNoneIsBound();
    void noTextIsClipped();
    void textsRefitAfterAChange_data();
    void textsRefitAfterAChange();
    void accessibleNamesComeFromLabelsAndHints();
    void theFormsAndThePlacesMatch();
    void formsAndPlacesThatDifferAreRefused_data();
    void formsAndPlacesThatDifferAreRefused();
    void aSectionWithItsPlaceIsShown();
    void aFourthTabHasASheetOfItsOwn();
    void aControlTheTabLacksIsAFault();
};

// The column holds an index into the table, not the row itself, so Row needs no registration as a
// meta-type.
void LayoutTest::controlMatchesItsRow_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) {
        QTest::newRow(kRows[i].name) << i;
    }
}

// Compares one control with its row. Kind and parent come first, then the place by one of three
// rules that depend on whether the control takes its size from its text, then what every control
// has, and last what just some kinds have. The first mismatch ends the function for that row.
void LayoutTest::controlMatchesItsRow() {
    QFETCH(int, row);
    const Row& r = kRows[row];
    TForm1& form = *fixture_->form;
    auto* w = form.findChild<QWidget*>(QString::fromLatin1(r.name));
    // Has to come before the pointer is used: a missing control ends the row here with its name as
    // the message.
    QVERIFY2(w, r.name);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), QString::fromLatin1(r.kind));
    QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(r.parent));
    if (auto* label = qobject_cast<LinkLabel*>(w)) {
        // A label takes the size of its text (the size in the row is that of
        // the original font): its line starts at the row's place, and the
        // label holds the line and all its ink, without room to spare.
        QCOMPARE(label->geometry().topLeft() + label->contentsRect().topLeft(),
                 r.geometry.topLeft());
        // TextBox measures from the corner of the line box, so the result is moved to where the
        // label's contents begin before it is held against the label's own rectangle.
        const QRect text =
            TextBox(label->text(), label->font()).translated(label->contentsRect().topLeft());
        QVERIFY2(label->rect().contains(text), qPrintable(QStringLiteral("%1 %2x%3 for %4x%5")
                                                              .arg(label->text())
                                                              .arg(label->width())
                                                              .arg(label->height())
                                                              .arg(text.width())
                                                              .arg(text.height())));
        // With the containment above this leaves one pixel of play: a text box of 41 by 13 allows
        // a label 41 or 42 wide and 13 or 14 high.
        QVERIFY(label->width() <= text.width() + 1);
        QVERIFY(label->height() <= text.height() + 1);
    } else if (auto* box = qobject_cast<QCheckBox*>(w); box && !box->text().isEmpty()) {
        // A captioned check box keeps its place and height; where the
        // platform's font sets the caption wider than the row's room, it
        // grows exactly as far as the caption needs.
        QCOMPARE(w->pos(), r.geometry.topLeft());
        // Only the width may follow the font. A taller box would be a layout fault whatever the
        // caption needs.
        QCOMPARE(w->height(), r.geometry.height());
        QVERIFY(w->width() >= r.geometry.width());
        // Nothing more is asked of a box that kept the row's width. One that grew has to justify
        // it: the room its style leaves for the caption may exceed the text by two pixels at most,
        // so a caption 170 wide allows room up to 172.
        if (w->width() > r.geometry.width()) {
            // The style works out the caption's room from an option, not from the widget alone.
            // initFrom copies the common state such as rectangle and font metrics but not the
            // text, which is therefore set by hand.
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect room =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            QVERIFY2(room.width() <= TextBox(box->text(), box->font()).width() + 2,
                     qPrintable(QString::number(room.width())));
        }
    } else {
        // Everything else has a fixed size and must match on all four numbers. That includes the
        // bare check box whose caption is a separate link label.
        QCOMPARE(w->geometry(), r.geometry);
    }
    QCOMPARE(OwnText(w), U(r.text));
    QCOMPARE(w->toolTip(), U(r.hint));

    // The caption is a widget of its own that the table does not list as a row, so its whole
    // layout is checked along with its edit.
    if (auto* edit = qobject_cast<LabeledEdit*>(w)) {
        // A row with 4 expects 4; the answer edits leave the field at 0 and so expect 32767.
        QCOMPARE(edit->maxLength(), r.maxLength > 0 ? r.maxLength : 32767);
        QCOMPARE(edit->isReadOnly(), r.state == State::ReadOnly);
        // Caption: left-aligned with the edit, 13 px high, 3 px above it.
        QLabel* caption = edit->editLabel();
        QCOMPARE(caption->text(), U(r.editLabel));
        // The two must be siblings for the position checks below to mean anything, since each
        // position is relative to its widget's parent.
        QCOMPARE(caption->parentWidget(), edit->parentWidget());
        QCOMPARE(caption->x(), edit->x());
        QCOMPARE(caption->height(), 13);
        // bottom() is the last row inside the rectangle, hence the one added. For an edit at y 32
        // the caption takes rows 16 to 28, and 29 equals 32 less 3.
        QCOMPARE(caption->geometry().bottom() + 1, edit->y() - 3);
        QVERIFY(caption->alignment() & Qt::AlignLeft);
        // Without a buddy Qt cannot derive the edit's accessible name from the caption, so the
        // edit has to carry that name itself; accessibleNamesComeFromLabelsAndHints checks that it
        // does.
        QVERIFY(caption->buddy() == nullptr);
        // isVisible() would not do here: it is false for everything on a tab that is not the
        // current one, while isHidden() reports just what was hidden explicitly.
        QVERIFY(!caption->isHidden());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // Push buttons have the state None and are passed over. A disabled radio button must be
        // unchecked as well as disabled, so that state takes part here and again below.
        if (r.state == State::Checked || r.state == State::Unchecked ||
            r.state == State::DisabledUnchecked) {
            QCOMPARE(button->isChecked(), r.state == State::Checked);
        }
    }
    // The memo's settings are the same for whatever row names it, so they are written here and not
    // in the table.
    if (auto* memo = qobject_cast<AnswerMemo*>(w)) {
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    // isEnabled() is also false when a parent is disabled, so a container switched off by mistake
    // fails the rows of all its children that expect to be enabled.
    const bool disabled = r.state == State::Disabled || r.state == State::DisabledUnchecked;
    QCOMPARE(w->isEnabled(), !disabled);
}

// The opposite direction to controlMatchesItsRow: that one finds rows without a control, this one
// controls without a row. Then the list of labels given to the handlers is held against the labels
// that really stand in the window.
void LayoutTest::everyControlIsInTheTable() {
    QSet<QString> listed;
    for (const Row& r : kRows) {
        listed.insert(QString::fromLatin1(r.name));
    }
    // Every named child of ours that a table does not list is an error;
    // inner parts of Qt's own widgets carry Qt's names (qt_*) or none.
    const QStringList ownParts = {QStringLiteral("TabSheet1"), QStringLiteral("TabSheet2"),
                                  QStringLiteral("TabSheet3"), QStringLiteral("EditLabel")};
    // The search goes through the whole tree, so it also meets the inner widgets of Qt's composite
    // controls. The conditions below narrow it to named widgets that sit directly in one of the
    // window's own containers.
    for (QWidget* w : fixture_->form->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Never null here, since each widget found is a descendant of the form.
        QWidget* parent = w->parentWidget();
        const bool inOurContainer = parent == fixture_->form.get() ||
                                    listed.contains(parent->objectName()) ||
                                    ownParts.contains(parent->objectName());
        // The buttons inside a radio group have no rows; radioGroupItems checks them. The direct
        // children of the tab widget are Qt's own machinery.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || ownParts.contains(name) ||
            !inOurContainer || qobject_cast<RadioGroup*>(parent) ||
            qobject_cast<QTabWidget*>(parent)) {
            continue;
        }
        QVERIFY2(listed.contains(name), qPrintable(name));
    }
    // The labels the handlers serve are every label of the window, once.
    const std::vector<LinkLabel*> served = fixture_->form->Controls().Labels();
    const QList<LinkLabel*> all = fixture_->form->findChildren<LinkLabel*>();
    // Three checks make the match exact. This one says that there are as many distinct served
    // labels as labels in the window, the loop that each of those is served, and the last size
    // check that none is served twice: 21 entries with 20 distinct labels would pass the first two
    // and fail the last.
    QCOMPARE(QSet<LinkLabel*>(served.begin(), served.end()).size(), all.size());
    for (LinkLabel* label : all) {
        QVERIFY2(std::find(served.begin(), served.end(), label) != served.end(),
                 qPrintable(label->objectName()));
    }
    QCOMPARE(served.size(), static_cast<std::size_t>(all.size()));
}

// Holds the tab widget against a default WindowForms, which is also what the fixture builds its
// window from. The first three tabs are spelt out here, so renaming or reordering them fails;
// later ones are read from the forms.
void LayoutTest::tabsAndTheirOrder() {
    TForm1& form = *fixture_->form;
    // The three tabs first, then any tab a form adds, in the forms' order.
    const WindowForms forms;
    // Must precede the last loop: it ties the number of tabs to the length of the lists built
    // below, which keeps texts[i] and sheets[i] in range.
    QCOMPARE(form.Controls().PageControl1->count(), static_cast<int>(forms.tabs.size()));
    QStringList texts = {U("Рамки"), U("Карманы"), U("Перекидные")};
    QStringList sheets = {QStringLiteral("TabSheet1"), QStringLiteral("TabSheet2"),
                          QStringLiteral("TabSheet3")};
    // The three literal entries are in the lists whatever the forms hold, so with fewer forms the
    // lists would be longer than the tabs and the comparison would miss it.
    QVERIFY(forms.tabs.size() >= 3);
    for (std::size_t i = 3; i < forms.tabs.size(); ++i) {
        // The caption is passed with its length, so nothing depends on a terminating zero.
        texts.push_back(QString::fromUtf8(forms.tabs[i]->caption.data(),
                                          static_cast<qsizetype>(forms.tabs[i]->caption.size())));
        sheets.push_back(
            QString::fromLatin1(forms.tabs[i]->sheetName.data(),
                                static_cast<qsizetype>(forms.tabs[i]->sheetName.size())));
    }
    for (int i = 0; i < form.Controls().PageControl1->count(); ++i) {
        QCOMPARE(form.Controls().PageControl1->tabText(i), texts[i]);
        QCOMPARE(form.Controls().PageControl1->widget(i)->objectName(), sheets[i]);
        QVERIFY(form.Controls().PageControl1->tabIcon(i).isNull());
    }
    // A fresh window opens on the first tab. Tests that look at visible controls without clicking
    // a tab depend on this.
    QCOMPARE(form.Controls().PageControl1->currentWidget(),
             form.Controls().Find<QWidget>("TabSheet1"));
}

// Checks the items that the table leaves out. Their places are compared with each other and not
// with fixed numbers, because they depend on how the group spreads its columns.
void LayoutTest::radioGroupItems() {
    TForm1& form = *fixture_->form;
    const RadioGroup* format = form.Controls().Find<RadioGroup>("RGFormatTorn");
    QCOMPARE(format->count(), 3);
    QCOMPARE(format->button(0)->text(), U("А4"));
    QCOMPARE(format->button(1)->text(), U("А3"));
    QCOMPARE(format->button(2)->text(), U("А2"));
    // The letter is the Cyrillic one, U+0410, which looks just like the Latin A, U+0041. The
    // comparison by code point holds even if someone retypes the literals above, and the item,
    // with the Latin letter.
    QCOMPARE(format->button(0)->text().at(0).unicode(), char16_t{0x0410});
    QCOMPARE(format->itemIndex(), 0);
    // Three columns: one row, left to right.
    QCOMPARE(format->button(1)->y(), format->button(0)->y());
    QCOMPARE(format->button(2)->y(), format->button(0)->y());
    QVERIFY(format->button(0)->x() < format->button(1)->x());
    QVERIFY(format->button(1)->x() < format->button(2)->x());

    const RadioGroup* orient = form.Controls().Find<RadioGroup>("RGOrientTorn");
    QCOMPARE(orient->count(), 2);
    QCOMPARE(orient->button(0)->text(), U("книжная (вертикальная)"));
    QCOMPARE(orient->button(1)->text(), U("альбомная (горизонтальная)"));
    QCOMPARE(orient->itemIndex(), 0);
    // One column: one above the other.
    QCOMPARE(orient->button(1)->x(), orient->button(0)->x());
    QVERIFY(orient->button(0)->y() < orient->button(1)->y());
    // A button's geometry and its group's rect() share one coordinate system, the group's own, so
    // they can be compared without mapping.
    for (const RadioGroup* group : {format, orient}) {
        for (int i = 0; i < group->count(); ++i) {
            QVERIFY(group->rect().contains(group->button(i)->geometry()));
        }
    }
}

// Checks what belongs to the window as a whole. Size, minimum and maximum are all the same, which
// is what keeps the user from resizing it.
void LayoutTest::windowSettings() {
    TForm1& form = *fixture_->form;
    QCOMPARE(form.windowTitle(), U("Калькулятор багета, карманов и перекидных устройств"));
    QCOMPARE(form.size(), QSize(655, 417));
    QCOMPARE(form.minimumSize(), QSize(655, 417));
    QCOMPARE(form.maximumSize(), QSize(655, 417));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(form.isWindow());
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    // Flags that must be absent matter as much as those that must be there: a window of fixed size
    // has no use for a maximise button.
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(form.windowType() == Qt::Window);  // not a tool window: own task-bar button
    QCOMPARE(form.backgroundRole(), QPalette::Button);
    QVERIFY(form.autoFillBackground());
    QVERIFY(form.toolTip().isEmpty());
    // Centred on the desktop; the frame is placed before its borders are
    // known, so they may shift the centre by their width.
    const QRect desktop = form.screen()->availableVirtualGeometry();
    // The left border and the title bar are measured as the distance between the outer frame and
    // the inner area, and the larger one is the allowance. With a border of 4 and a title bar of
    // 25 the slack is 26; the extra one covers the rounding when a centre is halved.
    const int slack = 1 + qMax(form.geometry().left() - form.frameGeometry().left(),
                               form.geometry().top() - form.frameGeometry().top());
    QVERIFY(qAbs(form.frameGeometry().center().x() - desktop.center().x()) <= slack);
    QVERIFY(qAbs(form.frameGeometry().center().y() - desktop.center().y()) <= slack);
}

// Checks the font asked for on the window and then on every widget below it, since a single
// control with a font of its own would no longer fit the fixed places of the table.
void LayoutTest::everyControlUsesTheWindowFont() {
    TForm1& form = *fixture_->form;
    QCOMPARE(form.font().family(), QStringLiteral("Tahoma"));
    // A font set in points reports a pixel size of -1, so this also proves that the size is given
    // in pixels and does not change with the screen's resolution setting.
    QCOMPARE(form.font().pixelSize(), 11);
    QVERIFY(!form.font().bold() && !form.font().italic() && !form.font().underline());
    // Where Wine's fonts are installed their Tahoma is the one drawn.
    if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
        // QFont gives the family that was requested, QFontInfo the one the system matched to it.
        // Only the latter shows a silent substitute, and it can be demanded only where the font is
        // installed.
        QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("Tahoma"));
    }
    for (QWidget* w : form.findChildren<QWidget*>()) {
        QVERIFY2(w->font().family() == QStringLiteral("Tahoma") && w->font().pixelSize() == 11,
                 qPrintable(w->objectName()));
    }
}

// Compares the focus chain twice: first the controls of the table one by one, then the stretch of
// the third tab where the buttons of the radio groups, which have no rows, come in between.
void LayoutTest::tabOrder() {
    TForm1& form = *fixture_->form;
    // The focus chain, restricted to the controls of the tables that take
    // focus, in the order it visits them (of a group of radio buttons Tab
    // stops only at the checked one; the others come by arrow key or click).
    QSet<QString> listed;
    for (const Row& r : kRows) {
        listed.insert(QString::fromLatin1(r.name));
    }
    QStringList order;
    // The chain is a ring, so the walk starts at the form and ends when it comes round to it. The
    // loop tests at its end because w equals the form at the start.
    QWidget* w = &form;
    do {
        w = w->nextInFocusChain();
        // The colour swatches and the two radio groups are listed in the table but not in the
        // expected order, so this test also demands that they take no focus. Disabled radio
        // buttons stay in the chain and are expected there.
        if (w->focusPolicy() != Qt::NoFocus && listed.contains(w->objectName())) {
            order << w->objectName();
        }
    } while (w != &form);
    const QStringList expected = {
        "PageControl1",
        // "Рамки"
        "EditWidthFrame", "EditHeightFrame", "EditMassFrame", "RBFramePlastic", "RBFrameSilver",
        "RBFrameGold", "RBFrameNone", "RBFrameOrgalit", "RBFramePlastic4", "CheckBoxFrameSteklo",
        "ButtonCalcFrame",
        // "Карманы"
        "EditPocketWidth", "EditPocketHeight", "EditPocketMass", "RBPocketPl", "RBPocketGl",
        "RBPocketSkotch", "RBPocketDerg", "ButtonCalcPocket",
        // "Перекидные": construction, colour, frames, format, systems, layout, button
        "RBTornWall", "RBTableFlow", "RBTornFlow", "EditMassTornFrame", "EditMassTorn",
        "ButtonCalcTorn",
        // Answer area, bottom bar
        "EditVes", "EditPrice1", "EditPrice2", "MemoDescription", "CBOn"};
    QCOMPARE(order, expected);

    // The radio groups sit between the count edits in the chain.
    QStringList torn;
    // Starts at the first group of the tab and goes on to its calculate button. The comparison
    // above has already shown that the button is in the chain, so the loop ends.
    w = form.Controls().Find<QGroupBox>("GroupBoxTorn1");
    while (w != form.Controls().Find<QPushButton>("ButtonCalcTorn")) {
        w = w->nextInFocusChain();
        if (w == form.Controls().Find<LabeledEdit>("EditMassTornFrame") ||
            w == form.Controls().Find<LabeledEdit>("EditMassTorn") ||
            w == form.Controls().Find<QPushButton>("ButtonCalcTorn")) {
            torn << w->objectName();
        } else if (auto* group = qobject_cast<RadioGroup*>(w->parentWidget())) {
            // Neighbouring buttons of one group are folded into a single entry: the three of
            // RGFormatTorn give one name. A group that was split by another control would appear
            // twice and fail the comparison.
            if (torn.isEmpty() || torn.last() != group->objectName()) {
                torn << group->objectName();
            }
        }
    }
    QCOMPARE(torn, QStringList({"EditMassTornFrame", "RGFormatTorn", "EditMassTorn", "RGOrientTorn",
                                "ButtonCalcTorn"}));
}

// The cursor and the hint are what tell a user that a label can be clicked. The labels come from
// the list the handlers use, which everyControlIsInTheTable has shown to be complete.
void LayoutTest::labelsShowTheHandAndNoneIsBound() {
    for (LinkLabel* label : fixture_->form->Controls().Labels()) {
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(label->buddy() == nullptr);
        QVERIFY(!label->toolTip().isEmpty());
    }
}

// Every text of the window is drawn whole: each label and caption holds its
// line and all its ink, the buttons' texts fit the room their style gives
// them, and so do the group captions.
void LayoutTest::noTextIsClipped() {
    TForm1& form = *fixture_->form;
    // The answer area and the bottom bar are visible on every tab, so each widget is entered once
    // it has been measured. This saves repeated work and makes the total at the end a count of
    // distinct widgets.
    QSet<QWidget*> checked;
    // Each tab as it is shown: a hidden one is laid out only when shown.
    for (QWidget* sheet :
         {form.Controls().Find<QWidget>("TabSheet1"), form.Controls().Find<QWidget>("TabSheet2"),
          form.Controls().Find<QWidget>("TabSheet3")}) {
        // Shows the tab through a real click on the tab bar, so the controls are measured as a
        // user would see them.
        ShowTab(form, sheet);
        for (QLabel* label : form.findChildren<QLabel*>()) {
            // Labels on the other sheets are passed over now and are met when their own tab is
            // shown.
            if (label->text().isEmpty() || !label->isVisible() || checked.contains(label)) {
                continue;
            }
            const QRect text =
                TextBox(label->text(), label->font()).translated(label->contentsRect().topLeft());
            QVERIFY2(label->rect().contains(text), qPrintable(label->text()));
            checked.insert(label);
        }
        for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
            const auto* check = qobject_cast<QCheckBox*>(button);
            const auto* radio = qobject_cast<QRadioButton*>(button);
            // Push buttons are left out, as are the radio buttons and the check box that have a
            // separate label and hence no text of their own.
            if (button->text().isEmpty() || (!check && !radio) || !button->isVisible() ||
                checked.contains(button)) {
                continue;
            }
            // The room is asked of the style for each button, since the indicator's size and its
            // gap to the text differ between styles.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room = button->style()->subElementRect(
                check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option,
                button);
            const QRect text = TextBox(button->text(), button->font());
            // The width is tested twice: against the room, and against the button's real edge,
            // because a style may report room that runs past it. right() is the last column
            // inside: with room starting at 20 and a text 50 wide, 20 plus 49 is 69, which just
            // fits a button 70 wide.
            QVERIFY2(text.width() <= room.width() && room.left() + text.right() < button->width() &&
                         text.height() <= room.height(),
                     qPrintable(QStringLiteral("%1: text %2x%3 in %4x%5 at %6 of %7")
                                    .arg(button->text())
                                    .arg(text.width())
                                    .arg(text.height())
                                    .arg(room.width())
                                    .arg(room.height())
                                    .arg(room.left())
                                    .arg(button->width())));
            checked.insert(button);
        }
        for (QGroupBox* group : form.findChildren<QGroupBox*>()) {
            if (!group->isVisible() || checked.contains(group)) {
                continue;
            }
            // The style places a group's caption by its sub-controls, so the option has to name
            // both the label and the frame before the label's rectangle is asked for.
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect room = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                              QStyle::SC_GroupBoxLabel, group);
            // The frame's top right corner is drawn as its top left one is,
            // however wide the caption.
            const QImage drawn = group->grab().toImage();
            // The grabbed image is in device pixels while the widget counts in logical ones. At a
            // ratio of 2 a sample at row 6 has to be read from row 12.
            const qreal ratio = drawn.devicePixelRatio();
            // The sample row lies half a line of text down, level with the middle of the caption;
            // with a font 13 high that is row 6.
            const int top = group->fontMetrics().height() / 2;
            const QColor left = drawn.pixelColor(ratio * QPoint(0, top));
            const QColor right = drawn.pixelColor(ratio * QPoint(group->width() - 2, top));
            QVERIFY2(right == left,
                     qPrintable(QStringLiteral("%1: %2 and %3")
                                    .arg(group->title(), left.name(), right.name())));
            // Trailing spaces draw nothing: they may give way to the frame.
            QString title = group->title();
            // Only the trailing spaces go. The leading one stays because it moves the visible text
            // to the right and so uses up room: " Ответ " is measured as " Ответ".
            while (title.endsWith(QLatin1Char(' '))) {
                title.chop(1);
            }
            const QRect text = TextBox(title, group->font());
            // Three separate faults are ruled out: ink to the left of the caption's start, text
            // wider than the caption's room, and room that reaches past the group's own edge.
            QVERIFY2(
                text.left() >= 0 && text.right() < room.width() && room.right() < group->width(),
                qPrintable(QStringLiteral("%1: text %2 wide in %3 at %4 of %5")
                               .arg(group->title())
                               .arg(text.width())
                               .arg(room.width())
                               .arg(room.left())
                               .arg(group->width())));
            // Counted like the labels and the buttons, so the total below fails if a widget was
            // never visible on any tab and therefore never measured.
            checked.insert(group);
        }
    }
    // The twenty labels, eleven edit captions, the check box, five radio
    // items and eleven groups.
    QCOMPARE(checked.size(), 20 + 11 + 1 + 5 + 11);
}

// Asks Qt's accessibility interface, as a screen reader does, for a sample of each kind of
// control, then checks every labelled edit against its own caption and hint.
void LayoutTest::accessibleNamesComeFromLabelsAndHints() {
    TForm1& form = *fixture_->form;
    // One control with the name and the description that assistive software should be given for
    // it.
    struct Expect {
        QWidget* control;
        const char* name;
        const char* description;
    };
    // The radio buttons and the check box have no text, so their names and descriptions are those
    // of the link labels beside them. A swatch has nothing but its hint and uses it for both. The
    // radio group is named by its title without the surrounding spaces.
    const Expect expected[] = {
        {form.Controls().Find<LabeledEdit>("EditWidthFrame"), "ширина (мм)", kSize},
        {form.Controls().Find<LabeledEdit>("EditMassTorn"), "Количество систем",
         "Чем больше количество одинаковых систем - тем меньше цена за штуку"},
        {form.Controls().EditVes, "вес (кг)", "Примерный вес для расчета доставки"},
        {form.Controls().Find<QRadioButton>("RBFrameSilver"), "серебряный багет",
         "Алюминиевый багет Nielsen - матовое серебро"},
        {form.Controls().Find<QRadioButton>("RBPocketDerg"), "дистанционные держатели", kOff},
        {form.Controls().Find<QCheckBox>("CheckBoxFrameSteklo"), "защитное оргстекло 0,8мм",
         "прозрачный антибликовый ПЭТ"},
        {Swatch(form, "ImageGray"), "Серый", "Серый"},
        {form.Controls().Find<RadioGroup>("RGFormatTorn"), "Формат рамок",
         "Формат рамок для перекидной системы"},
        {form.Controls().LabelZakaz, "ЗАКАЗАТЬ", "Сделать заказ по электронной почте"},
    };
    for (const Expect& e : expected) {
        // Null when Qt has no interface for the widget, so it is checked before the two texts are
        // read.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(e.control);
        QVERIFY2(a, qPrintable(e.control->objectName()));
        QCOMPARE(a->text(QAccessible::Name), U(e.name));
        QCOMPARE(a->text(QAccessible::Description), U(e.description));
    }
    // Every labelled edit is named by its caption and described by its hint.
    for (LabeledEdit* edit : form.Controls().NumberEdits()) {
        // Compared with the live caption and hint instead of literals, so edits that are not in
        // the sample above are covered too.
        QCOMPARE(edit->accessibleName(), edit->editLabel()->text());
        QCOMPARE(edit->accessibleDescription(), edit->toolTip());
    }
}

// A label and an edit's caption are sized to their text when placed: a new
// font or a new text, placed again, sizes them anew.
enum class Change { LabelFont, LabelText, CaptionFont, CaptionText };
Q_DECLARE_METATYPE(Change)

void LayoutTest::textsRefitAfterAChange_data() {
    // The four cases differ in what follows the change. The label with a larger font is not placed
    // again and has to refit by itself; in the other three the label or the edit is placed anew
    // after the change.
    QTest::addColumn<Change>("change");
    QTest::newRow("label, larger font") << Change::LabelFont;
    QTest::newRow("label, longer text placed again") << Change::LabelText;
    QTest::newRow("caption, larger font, edit moved") << Change::CaptionFont;
    QTest::newRow("caption, longer text, edit moved") << Change::CaptionText;
}

// Works on a small parent of its own instead of the window, so that fonts and texts can be changed
// freely. Both widgets are built in every case and both are measured at the end, whichever of them
// was changed.
void LayoutTest::textsRefitAfterAChange() {
    QFETCH(Change, change);
    // The parent is on the stack and owns the two widgets created below, so they are deleted on
    // every way out, including an early return from a failed check.
    QWidget parent;
    // The children inherit the window's font from here, which makes the sizes before the change
    // those of the real window.
    parent.setFont(fixture_->form->font());
    auto* label = new LinkLabel(QStringLiteral("КАТАЛОГ"), &parent);
    label->placeAt(QPoint(10, 40));
    auto* edit = new LabeledEdit(QStringLiteral("вес (кг)"), &parent);
    edit->setGeometry(10, 80, 62, 21);
    QFont larger = parent.font();
    larger.setPixelSize(24);
    const QString longer = QStringLiteral("Длинный текст, которого прежде не было");
    switch (change) {
        case Change::LabelFont:
            label->setFont(larger);
            break;
        case Change::LabelText:
            label->setText(longer);
            // Placing the label is what fits it to its new text; it also moves two pixels to the
            // right, from x 10 to x 12.
            label->placeAt(QPoint(12, 40));
            break;
        case Change::CaptionFont:
            // Set on the parent, so the change reaches the caption by inheritance. The link label
            // has no font of its own in this case and grows as well, and the check below requires
            // it to have refitted without being placed again.
            parent.setFont(larger);
            edit->setGeometry(12, 80, 62, 21);
            break;
        case Change::CaptionText:
            edit->editLabel()->setText(longer);
            // The new place differs from the first one, so that this is a real move and not a
            // repeat of the same geometry.
            edit->setGeometry(12, 80, 62, 21);
            break;
    }
    const QRect text =
        TextBox(label->text(), label->font()).translated(label->contentsRect().topLeft());
    QVERIFY2(label->rect().contains(text),
             qPrintable(QStringLiteral("%1x%2").arg(label->width()).arg(label->height())));
    QLabel* caption = edit->editLabel();
    // Stricter than the label's check: the caption is exactly as wide as the advance of its text,
    // neither cut short nor with room to spare.
    QCOMPARE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()));
}

// The check the start makes: every section of the real forms has its
// place, and every place its section.
void LayoutTest::theFormsAndThePlacesMatch() {
    // The result is empty when all is well, so its text may be read for the message only when
    // there is a fault.
    const auto fault = CheckWindowForms(WindowForms{});
    QVERIFY2(!fault, fault ? fault->text.c_str() : "");
}

// Each row pairs one change to the forms with the complete message it must produce. A changed
// wording fails here, which keeps the tab's caption and the control's name in every message.
void LayoutTest::formsAndPlacesThatDifferAreRefused_data() {
    QTest::addColumn<FormChange>("change");
    QTest::addColumn<QString>("message");
    // Takes the messages as narrow UTF-8 literals and turns them into the QString that the column
    // holds.
    const auto row = [](const char* tag, FormChange change, const char* message) {
        QTest::newRow(tag) << change << QString::fromUtf8(message);
    };
    row("section without a place", FormChange::SectionWithoutPlace,
        "вкладка «Рамки»: у раздела «CheckBoxFramePodves» нет элемента в окне: его места нет в "
        "таблице мест окна (ui/form_geometry.h)");
    row("place without a section", FormChange::PlaceWithoutSection,
        "вкладка «Рамки»: элемент «CheckBoxFramePodves» из таблицы мест окна не относится ни к "
        "одному разделу формы");
    row("edit without a place", FormChange::EditWithoutPlace,
        "вкладка «Рамки»: у поля «EditMassFrame» нет элемента в окне: его места нет в таблице "
        "мест окна (ui/form_geometry.h)");
    row("place twice", FormChange::PlaceTwice,
        "вкладка «Рамки»: у элемента «ButtonCalcFrame» больше одного места в окне");
    row("edit before its group", FormChange::EditBeforeItsGroup,
        "вкладка «Рамки»: поле «EditWidthFrame» стоит в таблице мест раньше своей группы "
        "«GroupBoxFrame1»");
    row("fourth tab without places", FormChange::FourthTabWithoutPlaces,
        "вкладка «Подвесы»: нет таблицы мест её элементов в окне");
    // Built apart from the others because the sheet's name is asked of the changed forms and not
    // written out. The temporary lives until the end of the whole statement, and the name has been
    // copied into a QString by then.
    QTest::newRow("places of no tab")
        << FormChange::PlacesOfNoTab
        << QStringLiteral("таблица мест окна «%1» не относится ни к одной вкладке")
               .arg(QString::fromStdString(ChangedForms(FormChange::PlacesOfNoTab).AddedSheet()));
}

// The check names the fault, and the window refuses to be built: no
// window stands with a control missing.
void LayoutTest::formsAndPlacesThatDifferAreRefused() {
    QFETCH(FormChange, change);
    QFETCH(QString, message);
    const ChangedForms changed(change);
    const auto fault = CheckWindowForms(changed.Forms());
    // Has to stand before the fault is read on the next line, as an accepted change would leave it
    // empty.
    QVERIFY(fault.has_value());
    QCOMPARE(QString::fromStdString(fault->text), message);

    QString thrown;
    // Building the fixture builds the window, and the same fault must come out of it as a
    // std::logic_error. If nothing is thrown the string stays empty and the last comparison fails,
    // since no expected message is empty. Members of the fixture that were already built are
    // destroyed as the exception leaves its constructor.
    try {
        const FormFixture refused(QStringLiteral(","), kShopSettings, changed.Forms());
    } catch (const std::logic_error& error) {
        thrown = QString::fromUtf8(error.what());
    }
    QCOMPARE(thrown, message);
}

// The probe of the issue: a check box added to the frame tab with its
// place stands in the window, with its label beside it, like the other.
void LayoutTest::aSectionWithItsPlaceIsShown() {
    // Declared before the fixture and so destroyed after it. This window stands beside the
    // unchanged one from init, which serves as the measure for the label count below.
    const ChangedForms changed(FormChange::SectionWithPlace);
    const FormFixture fixture(QStringLiteral(","), kShopSettings, changed.Forms());
    const Form1Controls& c = fixture.form->Controls();
    auto* box = c.Find<QCheckBox>("CheckBoxFramePodves");
    auto* label = c.Find<LinkLabel>("LabelFramePodves");
    QCOMPARE(box->parentWidget(), c.Find<QWidget>("TabSheet1"));
    // The new box is 23 pixels below CheckBoxFrameSteklo, at 272 against 249, and its label is 23
    // below Label1, at 273 against 250, so the pair keeps the spacing of the first.
    QCOMPARE(box->geometry(), QRect(4, 272, 13, 17));
    QCOMPARE(label->pos(), QPoint(23, 273));
    QCOMPARE(label->text(), QStringLiteral("подвес"));
    // The box has no text of its own: the name has to come from the label beside it.
    QCOMPARE(box->accessibleName(), QStringLiteral("подвес"));
    QVERIFY(!box->isChecked());
    QVERIFY(box->isVisible());
    QVERIFY(label->isVisible());
    // Exactly one label more than in the unchanged window, which shows that the new label also
    // reached the list the handlers serve.
    QCOMPARE(c.Labels().size(), fixture_->form->Controls().Labels().size() + 1);
    // The same style as the other check box, and before the button in the
    // tab order, as its place stands.
    QCOMPARE(box->style(), c.Find<QCheckBox>("CheckBoxFrameSteklo")->style());
    // Walks on from the existing check box and stops at whichever comes first, the new box or the
    // button. If the button comes first the comparison below fails, so the loop needs no other way
    // out.
    QWidget* next = c.Find<QCheckBox>("CheckBoxFrameSteklo");
    while (next != box && next != c.Find<QPushButton>("ButtonCalcFrame")) {
        next = next->nextInFocusChain();
    }
    QCOMPARE(next, box);
}

// The sheets follow the forms' count: a fourth tab with its places gets
// a sheet of its own with its controls on it.
void LayoutTest::aFourthTabHasASheetOfItsOwn() {
    // The fourth tab reuses names from the pocket tab, so this window holds two sets of controls
    // with the same object names.
    const ChangedForms changed(FormChange::FourthTab);
    const FormFixture fixture(QStringLiteral(","), kShopSettings, changed.Forms());
    const Form1Controls& c = fixture.form->Controls();
    // The tab after the forms' own.
    const std::size_t added = form::kTabForms.size();
    // The number of the forms' own tabs is also the index of the one added after them: with three
    // forms the new tab has index 3 and the count is 4.
    QCOMPARE(c.PageControl1->count(), static_cast<int>(added + 1));
    QCOMPARE(c.Sheets.size(), added + 1);
    QCOMPARE(c.PageControl1->tabText(static_cast<int>(added)), QStringLiteral("Подвесы"));
    QCOMPARE(c.Sheets[added]->objectName(), QString::fromStdString(changed.AddedSheet()));
    for (const char* name : {"GroupBoxPocket1", "EditPocketWidth", "GroupBoxPocket3",
                             "RBPocketDerg", "ButtonCalcPocket"}) {
        // The search starts at the new sheet. From the window it could find the control of the
        // same name on the pocket tab and prove nothing.
        QVERIFY2(c.Sheets[added]->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
    }
}

// A control the description names and the sheet lacks is thrown, never
// skipped: the tab's values would miss it without a word.
void LayoutTest::aControlTheTabLacksIsAFault() {
    // An empty widget stands in for a tab's sheet, so the very first control that is looked up is
    // already missing.
    QWidget sheet;
    // The message takes the sheet's object name, so it has to be set for the text expected below.
    sheet.setObjectName(QStringLiteral("TabSheet1"));
    QString thrown;
    try {
        // Reading must stop at the first control it cannot find; were it to return normally, the
        // string would stay empty and the comparison would fail.
        ReadFormValues(sheet, form::kFrameForm, {});
    } catch (const std::logic_error& error) {
        thrown = QString::fromUtf8(error.what());
    }
    QCOMPARE(thrown, QStringLiteral("the tab TabSheet1 has no control EditWidthFrame"));
}

// Supplies main() with the QApplication that widgets need before any is created. The include after
// it brings in the meta-object code for the class, which is required because a class with Q_OBJECT
// is defined in this source file and not in a header.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
