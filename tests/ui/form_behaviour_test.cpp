// The window's behaviour driven as a person would: the three calculations
// and their outputs, the tab rules, the labels and the answer fields.
#include <QClipboard>
#include <QEvent>
#include <QWindow>
#include <QtTest>
#include <map>

#include "protocol/build_settings.h"
#include "quote/quote.h"
#include "tests/ui/form_fixture.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

// Decodes a UTF-8 literal, so that the Russian texts below compare equal to what the widgets hold.
// A Cyrillic letter takes two bytes in UTF-8, and reading the bytes as Latin-1 would make two
// characters of it.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Everything a calculation writes.
struct Outputs {
    // The four texts shown in the window; `summary` below stays a std::string because it is read
    // from the shared state and not from a widget.
    QString price1, price2, weight, memo;
    std::string summary;

    // Takes a snapshot by value, so that a test can keep one, press a button and compare
    // afterwards. The braces fill the members in the order of their declaration: a field put
    // between them needs its value at the same place here.
    static Outputs Of(const FormFixture& f) {
        const TForm1& form = *f.form;
        return {form.Controls().EditPrice1->text(), form.Controls().EditPrice2->text(),
                form.Controls().EditVes->text(), form.Controls().MemoDescription->text(),
                f.shared.OrderSummary};
    }
    // Compares member by member, so a field added to the struct is compared without a change here.
    // A default-constructed Outputs stands for a window that has answered nothing yet, as
    // startState uses it.
    friend bool operator==(const Outputs&, const Outputs&) = default;
};

// Checks that the window shows what the quote engine answers when it is called directly with the
// same request. A failed check returns from this helper and not from the slot that called it: the
// test is marked as failed, but its remaining lines still run.
void ExpectOutputs(const FormFixture& f, const QuoteOutcome& outcome) {
    // get_if gives null when the outcome holds something other than a result, so a refused request
    // fails on the next line instead of being read as a quote.
    const auto* result = std::get_if<QuoteResult>(&outcome);
    QVERIFY(result);
    const Outputs now = Outputs::Of(f);
    QCOMPARE(now.price1, QString::fromStdString(result->UnitPriceText));
    QCOMPARE(now.price2, QString::fromStdString(result->BatchPriceText));
    QCOMPARE(now.weight, QString::fromStdString(result->WeightText));
    QCOMPARE(now.summary, result->SummaryLine);
    QCOMPARE(now.memo, QString::fromStdString(result->DescriptionText));
}

// Which choices are made: every radio button, check box and radio group.
std::map<QString, int> Choices(TForm1& form) {
    // The keys carry the parent's name because button names repeat: both radio groups of the third
    // tab have an Item0, and without the parent one would overwrite the other in the map. Push
    // buttons that do not toggle are left out, as they hold no choice.
    std::map<QString, int> choices;
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
        if (b->isCheckable()) {
            choices[b->parentWidget()->objectName() + "/" + b->objectName()] = b->isChecked();
        }
    }
    // The group's own index is kept beside the states of its buttons, so a change of one without
    // the other shows in the comparison as well.
    choices[QStringLiteral("RGFormatTorn")] =
        form.Controls().Find<RadioGroup>("RGFormatTorn")->itemIndex();
    choices[QStringLiteral("RGOrientTorn")] =
        form.Controls().Find<RadioGroup>("RGOrientTorn")->itemIndex();
    return choices;
}

// The first half of what TabHolding finds. MakeVisible takes a null here to mean that the control
// lies outside the tabs.
QWidget* SheetOf(TForm1& form, QWidget* control) {
    return TabHolding(form, control).first;
}

// Brings the control's tab to the front before the mouse goes to it, since a widget on a hidden
// page is not on the screen. A control outside the tabs needs no switch and leaves the current tab
// as it is.
void MakeVisible(TForm1& form, QWidget* control) {
    if (QWidget* sheet = SheetOf(form, control)) {
        ShowTab(form, sheet);
    }
}

// Reads the palette and the font, not the pixels; hoverIsDrawnBlueThenBlack checks what is drawn.
// The Active colours are asked for by name, so the answer does not depend on whether the window is
// active at that moment.
bool LooksHovered(const QWidget* label) {
    return label->palette().color(QPalette::Active, QPalette::WindowText) == QColor(0, 0, 255) &&
           label->font().underline();
}

// Not the opposite of LooksHovered: a label that is blue without an underline, or black with one,
// satisfies neither, so a half-done change of look fails whichever of the two a test asks for.
bool LooksLeft(const QWidget* label) {
    return label->palette().color(QPalette::Active, QPalette::WindowText) == QColor(0, 0, 0) &&
           !label->font().underline();
}

// The twenty labels, as the layout names them.
const char* const kLabelNames[] = {
    "Label1",         "LabelFramePlastic", "LabelFrameSilver",   "LabelFrameGold",
    "LabelFrameNone", "LabelFrameOrgalit", "LabelFramePlastic4", "LabelPocketPl",
    "LabelPocketGl",  "LabelPocketSkotch", "LabelPocketDerg",    "LabelTornWall",
    "LabelTableFlow", "LabelTornFlow",     "LabelDescription",   "LabelKitten",
    "LabelKatalog",   "LabelPricelist",    "LabelDrive",         "LabelZakaz"};

// A label's text as it is drawn on the screen. Ink is a pixel that the text
// covers at least half (its red falls below half); glyph ink lies above the
// baseline, an underline is a row below it inked along the whole text.
struct DrawnText {
    // Counts the inked pixels above the baseline. The two counts below are parts of this one, so a
    // test finds the whole text blue, or the whole text black, when the part equals the total.
    int glyphInk = 0;
    int blueInk = 0;   // clearly blue
    int blackInk = 0;  // grey to black
    // The colour the glyphs were drawn in: the most covered glyph pixel with
    // the background it was blended with taken out (taking red as zero).
    QColor colour;
    bool underlined = false;

    // Draws the label into an image and goes through it row by row: rows above the baseline give
    // the glyph counts and the strongest pixel, rows from the baseline down are only searched for
    // an underline. The text is taken to start at the top of the label's contents, since the
    // baseline is that top plus the font's ascent.
    static DrawnText Of(QLabel* label) {
        const QImage image = label->grab().toImage();
        const QColor background = label->palette().color(label->backgroundRole());
        const int baseline = label->contentsRect().top() + label->fontMetrics().ascent();
        const int advance = label->fontMetrics().horizontalAdvance(label->text());
        DrawnText drawn;
        // Starts at the background, so that the first inked glyph pixel with less red replaces it;
        // at the end it holds the glyph pixel with the least red, the one the text covers most.
        QColor strongest = background;
        for (int y = 0; y < image.height(); ++y) {
            int rowInk = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                // Red measures the cover for both expected colours, because blue (0, 0, 255) and
                // black (0, 0, 0) have no red while a light background has much. On white, a pixel
                // half covered by either falls to about 127 and counts; one covered by a third
                // stays near 170 and does not.
                if (c.red() >= 128) {
                    continue;
                }
                ++rowInk;
                // From the baseline down the ink counts for the row alone. Otherwise the underline
                // would add to the glyph ink, and the hovered and the left label could not be
                // compared by that number.
                if (y >= baseline) {
                    continue;
                }
                ++drawn.glyphInk;
                // On white, half-covered blue is about (127, 127, 255), a lead of 128 over red,
                // well past the 64 asked for. Grey and black have their three channels nearly
                // equal and go to the other branch; a pixel of some other tint is counted in
                // neither.
                if (c.blue() > c.red() + 64) {
                    ++drawn.blueInk;
                } else if (qAbs(c.blue() - c.red()) <= 8 && qAbs(c.green() - c.red()) <= 8) {
                    ++drawn.blackInk;
                }
                if (c.red() < strongest.red()) {
                    strongest = c;
                }
            }
            // An underline inks nine tenths of the text's width or more, worked in whole numbers:
            // for an advance of 50 the row needs 45 inked pixels. The tails of letters such as "p"
            // or "g" also reach below the baseline, but cover only parts of a row.
            if (y >= baseline && rowInk * 10 >= advance * 9) {
                drawn.underlined = true;
            }
        }
        // The share of the strongest pixel that the text covers, taking the text's own red as
        // zero. On white with a red of 0.2 left in the pixel it is 0.8.
        const double cover = 1.0 - strongest.redF() / background.redF();
        // Solves pixel = text * cover + behind * (1 - cover) for the text's channel. With a cover
        // of 0.8 on white, a green of 0.2 gives (0.2 - 0.2) / 0.8 = 0 and a blue of 1.0 gives (1.0
        // - 0.2) / 0.8 = 1, which is 255: pure blue. The bounds catch results that rounding pushes
        // just outside 0 to 255.
        auto unblend = [cover](double pixel, double behind) {
            return qBound(0, qRound((pixel - behind * (1.0 - cover)) / cover * 255.0), 255);
        };
        // Red is written as 0 because the cover was worked out on that footing. Comparing the red
        // of this colour therefore tells nothing; green and blue carry the answer.
        drawn.colour = QColor(0, unblend(strongest.greenF(), background.greenF()),
                              unblend(strongest.blueF(), background.blueF()));
        return drawn;
    }
};

// The margin of 6 is for rounding. The pixels hold whole steps of 255, and unblending divides by
// the cover, so at a cover of one half an error of one step in the pixel becomes two in the
// colour.
bool Near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 &&
           qAbs(a.blue() - b.blue()) <= 6;
}

// The name by which the focus tests refer to a control: its own, or for an
// item of a radio group the group's and the item's.
QString FocusName(const QWidget* w) {
    // No focus at all gets a name of its own, so that a test comparing names fails with a readable
    // text instead of following a null pointer.
    if (!w) {
        return QStringLiteral("(none)");
    }
    if (qobject_cast<const RadioGroup*>(w->parentWidget())) {
        return w->parentWidget()->objectName() + "/" + w->objectName();
    }
    return w->objectName();
}

// The way back from FocusName: a plain name is looked up in the whole window, "RGFormatTorn/Item0"
// first as the group and then as the item inside it. Looking up "Item0" alone could find the other
// group's item. The result is null when a part is not found.
QWidget* Named(TForm1& form, const QString& name) {
    const QStringList parts = name.split(QLatin1Char('/'));
    QWidget* w = form.findChild<QWidget*>(parts.front());
    if (w && parts.size() > 1) {
        w = w->findChild<QWidget*>(parts.back());
    }
    return w;
}

// A key pressed on the keyboard: it goes to whatever has the focus.
void Press(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The event is sent to the window and not to a widget, so Qt itself picks the receiver. The
    // tests of Tab, arrow and button keys need this, as they check where the focus has gone; the
    // window must have been shown, or there is no window handle.
    QTest::keyClick(form.windowHandle(), key, modifiers);
}

}  // namespace

// Drives the window through `form()` and `fixture_` from the base class: a test sets inputs with
// mouse and keys, presses a calculate button and compares the outputs, mostly with the engine
// called directly. Several tests expect default-constructed requests or empty outputs, so they
// need a window in its start state whatever ran before them. Qt Test calls a slot ending in _data
// first and then runs the slot of the same name once for each row it added.
class FormBehaviourTest : public FormTest {
    Q_OBJECT
  private slots:
    void startState();
    void frameDefaultsAnswerInWriteOrder();
    void failedCheckAfterSuccessChangesNothing_data();
    void failedCheckAfterSuccessChangesNothing();
    void successOnAnotherTabReplacesAllFive();
    void flipSystemDefaults();
    void frameOptionsReachTheQuote();
    void mountingFollowsTheGroupsVisibility();
    void labelsChangeNoSelection();
    void disabledConstructionsCannotBeChosen();
    void formatSequence();
    void colourPicker_data();
    void colourPicker();
    void clickOnHighlightOrChosenSwatchChangesNothing();
    void noRuleRecalculates();
    void hoverTurnsLabelsBlueAndUnderlined();
    void movingStraightToTheNextLabel();
    void disabledLabelsKeepTheirGreyButUnderline();
    void hoverIsDrawnBlueThenBlack_data();
    void hoverIsDrawnBlueThenBlack();
    void everyLabelShowsTheHand_data();
    void everyLabelShowsTheHand();
    void focusedButtonIsPressedByItsKeys_data();
    void focusedButtonIsPressedByItsKeys();
    void tabStopsAtTheCheckedRadioButton_data();
    void tabStopsAtTheCheckedRadioButton();
    void arrowKeysMoveWithinTheGroup_data();
    void arrowKeysMoveWithinTheGroup();
    void answersAreReadOnlyButCopyable();
    void decimalSeparatorFollowsTheLocale();
    void swatchesShowTheirColours();
};

// Pins down the state that the other tests start from; when this one fails, failures further down
// may be no more than its consequences.
void FormBehaviourTest::startState() {
    QCOMPARE(form().Controls().PageControl1->currentWidget(),
             form().Controls().Find<QWidget>("TabSheet1"));
    QCOMPARE(Outputs::Of(*fixture_), Outputs{});
    QVERIFY(!form().Controls().CBOn->isChecked());
    // The first item is portrait and the second landscape. Landscape is disabled from the
    // beginning because the window starts with А4, which does not offer it; formatSequence follows
    // the rule through.
    QCOMPARE(form().Controls().Find<RadioGroup>("RGOrientTorn")->itemIndex(), 0);
    QVERIFY(!form().Controls().Find<RadioGroup>("RGOrientTorn")->isItemEnabled(1));
    QVERIFY(form().Controls().Find<RadioGroup>("RGOrientTorn")->isItemEnabled(0));
    QCOMPARE(fixture_->shared.SelectedColourWord, std::string("синяя"));
    QVERIFY(fixture_->shared.WordAutomation == nullptr);
    QCOMPARE(form().Controls().Find<SelectionHighlight>("ImageFrame")->pos(), QPoint(13, 22));
    // The highlight stands out from the chosen swatch by 3 pixels on each side: at (13, 22) it
    // surrounds a swatch whose corner is at (16, 25). Moving the swatches without the highlight
    // breaks this equality.
    QCOMPARE(
        form().Controls().Find<SelectionHighlight>("ImageFrame")->geometry().adjusted(3, 3, -3, -3),
        Swatch(form(), "ImageBlue")->geometry());
    // Asks isHidden and not isVisible, because the group lies on the second tab. While the first
    // tab is shown isVisible would be false for the group whatever its own state; isHidden tells
    // whether the group itself was hidden.
    QVERIFY(!form().Controls().Find<QGroupBox>("GroupBoxPocket3")->isHidden());
    QCOMPARE(form().DecimalSeparator(), std::string(","));
    QVERIFY(fixture_->boxes.boxes().empty());
}

// The figures are written out here as well as compared with the engine, so a change in the prices
// or the settings shows in this test even when the window and the engine still agree.
void FormBehaviourTest::frameDefaultsAnswerInWriteOrder() {
    // Each write notes which outputs were already new at that moment.
    QStringList order;
    // The mark is made inside the change signal, while the calculation is still writing. An entry
    // gets "+summary" if the shared order line is already filled at that moment, which a look at
    // the finished window could not tell.
    auto note = [this, &order](const char* name) {
        order << QString::fromLatin1(name) +
                     (fixture_->shared.OrderSummary.empty() ? "" : "+summary");
    };
    connect(form().Controls().EditPrice1, &QLineEdit::textChanged, this, [&] { note("price1"); });
    connect(form().Controls().EditPrice2, &QLineEdit::textChanged, this, [&] { note("price2"); });
    connect(form().Controls().EditVes, &QLineEdit::textChanged, this, [&] { note("weight"); });
    connect(form().Controls().MemoDescription, &QPlainTextEdit::textChanged, this,
            [&] { note("memo"); });

    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));

    // Each field changes once, and the order line is set after the weight and before the memo: the
    // weight's entry lacks the mark and the memo's has it. Code that reacts to the memo's change
    // can therefore already read the new order line.
    QCOMPARE(order, QStringList({"price1", "price2", "weight", "memo+summary"}));
    QCOMPARE(form().Controls().EditPrice1->text(), QStringLiteral("223"));
    QCOMPARE(form().Controls().EditPrice2->text(), QStringLiteral("223"));
    QCOMPARE(form().Controls().EditVes->text(), QStringLiteral("0,17"));
    QCOMPARE(QString::fromStdString(fixture_->shared.OrderSummary),
             U("Белая пластиковая рамка (300х200мм, оргалит) - 1 шт."));
    // An untouched window has to ask for the same quote as a default FrameRequest. A new default
    // on one side needs the same on the other.
    ExpectOutputs(*fixture_, CalcFrame(FrameRequest{}, {",", kShopSettings}));
    // The memo keeps the CR LF text exactly; its view shows one line each.
    QVERIFY(form().Controls().MemoDescription->text().contains(QStringLiteral("\r\n")));
    QCOMPARE(
        form().Controls().MemoDescription->toPlainText(),
        QString(form().Controls().MemoDescription->text()).replace(QStringLiteral("\r\n"), "\n"));
    QVERIFY(fixture_->boxes.boxes().empty());
}

// A row holds the tab's index from 0, the texts for its number edits from first to last, and the
// whole message. The message has one line per failed check, in the order of the edits, and every
// line ends in a carriage return, the last one too.
void FormBehaviourTest::failedCheckAfterSuccessChangesNothing_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("frame, all three") << 0 << QStringList{"40", "30", "0"}
                                      << U("Ширина рамки не менее 50мм!\rВысота рамки не менее "
                                           "50мм!\rУкажите количество рамок!\r");
    // Both sides of the limit in one row: a width of 49 is refused and a height of exactly 50 is
    // accepted, so the message has the width's line alone.
    QTest::newRow("frame, width 49")
        << 0 << QStringList{"49", "50", "1"} << U("Ширина рамки не менее 50мм!\r");
    QTest::newRow("pocket, all three") << 1 << QStringList{"9", "5", "0"}
                                       << U("Ширина кармана не менее 10мм!\rВысота кармана не "
                                            "менее 10мм!\rУкажите количество карманов!\r");
    // A width and a height of exactly 10 are accepted, which leaves the quantity as the one thing
    // to complain about.
    QTest::newRow("pocket, quantity 0")
        << 1 << QStringList{"10", "10", "0"} << U("Укажите количество карманов!\r");
    // One frame more than the fifty that are allowed; the quantity of 1 is accepted and adds no
    // line.
    QTest::newRow("flip, 51 frames")
        << 2 << QStringList{"51", "1"} << U("Количество рамок не больше пятидесяти!\r");
    QTest::newRow("flip, none") << 2 << QStringList{"0", "0"}
                                << U("Количество рамок не меньше одной!\rУкажите количество "
                                     "перекидных систем!\r");
}

// A successful frame calculation comes first, so that there are answers to lose. The refused one,
// on whichever tab, must then leave all five outputs and the typed texts as they were.
void FormBehaviourTest::failedCheckAfterSuccessChangesNothing() {
    QFETCH(int, tab);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    const Outputs before = Outputs::Of(*fixture_);
    // Without this the comparison at the end would prove nothing: with empty outputs before and
    // after, "unchanged" would hold even if no calculation had ever worked.
    QVERIFY(!before.summary.empty());

    // What the test needs of one tab. The edits stand in the order in which a row lists its texts:
    // three for frames and pockets, two for the flip system.
    struct Tab {
        QWidget* sheet;
        std::vector<QLineEdit*> edits;
        QPushButton* button;
    };
    const Tab tabs[] = {
        {form().Controls().Find<QWidget>("TabSheet1"),
         {form().Controls().Find<LabeledEdit>("EditWidthFrame"),
          form().Controls().Find<LabeledEdit>("EditHeightFrame"),
          form().Controls().Find<LabeledEdit>("EditMassFrame")},
         form().Controls().Find<QPushButton>("ButtonCalcFrame")},
        {form().Controls().Find<QWidget>("TabSheet2"),
         {form().Controls().Find<LabeledEdit>("EditPocketWidth"),
          form().Controls().Find<LabeledEdit>("EditPocketHeight"),
          form().Controls().Find<LabeledEdit>("EditPocketMass")},
         form().Controls().Find<QPushButton>("ButtonCalcPocket")},
        {form().Controls().Find<QWidget>("TabSheet3"),
         {form().Controls().Find<LabeledEdit>("EditMassTornFrame"),
          form().Controls().Find<LabeledEdit>("EditMassTorn")},
         form().Controls().Find<QPushButton>("ButtonCalcTorn")},
    };
    const Tab& t = tabs[tab];
    ShowTab(form(), t.sheet);
    // The row is indexed by the tab's edits, so it must hold at least as many texts as the tab has
    // edits.
    for (size_t i = 0; i < t.edits.size(); ++i) {
        TypeOver(t.edits[i], typed[static_cast<int>(i)]);
    }
    {
        // Even where the desktop's theme puts icons on dialog buttons.
        DialogButtonIconsStyle desktop;
        Click(t.button);
    }

    // One box for all failed checks together: the row with three mistakes also expects a single
    // box, with three lines in it.
    QCOMPARE(fixture_->boxes.boxes().size(), size_t{1});
    const RecordedBox& box = fixture_->boxes.boxes().front();
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, QStringLiteral("Framecalc"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(box.modal);
    QVERIFY(!box.okButtonHasIcon);
    QCOMPARE(Outputs::Of(*fixture_), before);
    // The refused inputs stay in the edits as typed and are not reset to something valid, so that
    // they can be corrected.
    for (size_t i = 0; i < t.edits.size(); ++i) {
        QCOMPARE(t.edits[i]->text(), typed[static_cast<int>(i)]);
    }
}

// The outputs are shared by the tabs, so an answer from the pocket tab has to replace every one of
// the frame's, while the frame's own inputs stay.
void FormBehaviourTest::successOnAnotherTabReplacesAllFive() {
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    const Outputs frame = Outputs::Of(*fixture_);

    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet2"));
    Click(form().Controls().Find<QRadioButton>("RBPocketGl"));
    TypeOver(form().Controls().Find<LabeledEdit>("EditPocketWidth"), QStringLiteral("210"));
    TypeOver(form().Controls().Find<LabeledEdit>("EditPocketHeight"), QStringLiteral("297"));
    TypeOver(form().Controls().Find<LabeledEdit>("EditPocketMass"), QStringLiteral("20"));
    Click(form().Controls().Find<QPushButton>("ButtonCalcPocket"));

    QCOMPARE(form().Controls().EditPrice1->text(), QStringLiteral("667"));
    QCOMPARE(form().Controls().EditPrice2->text(), QStringLiteral("339"));
    QCOMPARE(form().Controls().EditVes->text(), QStringLiteral("0,29"));
    QCOMPARE(QString::fromStdString(fixture_->shared.OrderSummary),
             U("Глубокий карман (210х297мм) - 20 шт."));
    // Written by hand to match the clicks above. The mounting was not touched, so it is the one
    // chosen at the start, tape.
    PocketRequest request{"210", "297", "20", PocketKind::Deep, PocketMounting::Tape, false};
    ExpectOutputs(*fixture_, CalcPocket(request, {",", kShopSettings}));
    const Outputs pocket = Outputs::Of(*fixture_);
    // Makes sure that the example can tell the two answers apart. Were one of the five equal for
    // both calculations, a field that was never rewritten would pass the comparison above
    // unnoticed.
    QVERIFY(pocket.price1 != frame.price1 && pocket.price2 != frame.price2 &&
            pocket.weight != frame.weight && pocket.memo != frame.memo &&
            pocket.summary != frame.summary);
    // The frame tab keeps its own inputs.
    QCOMPARE(form().Controls().Find<LabeledEdit>("EditWidthFrame")->text(), QStringLiteral("300"));
    QCOMPARE(form().Controls().Find<LabeledEdit>("EditHeightFrame")->text(), QStringLiteral("200"));
    QCOMPARE(form().Controls().Find<LabeledEdit>("EditMassFrame")->text(), QStringLiteral("1"));
}

void FormBehaviourTest::flipSystemDefaults() {
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    Click(form().Controls().Find<QPushButton>("ButtonCalcTorn"));
    QCOMPARE(form().Controls().EditPrice1->text(), QStringLiteral("1380"));
    QCOMPARE(form().Controls().EditPrice2->text(), QStringLiteral("1380"));
    QCOMPARE(form().Controls().EditVes->text(), QStringLiteral("0,35"));
    ExpectOutputs(*fixture_, CalcTorn(TornRequest{}, {",", kShopSettings}));
}

// Two rounds with different choices, so that a choice that is ignored, or stuck at its first
// value, cannot match the engine in both.
void FormBehaviourTest::frameOptionsReachTheQuote() {
    Click(form().Controls().Find<QRadioButton>("RBFrameGold"));
    Click(form().Controls().Find<QRadioButton>("RBFramePlastic4"));
    Click(form().Controls().Find<QCheckBox>("CheckBoxFrameSteklo"));
    TypeOver(form().Controls().Find<LabeledEdit>("EditWidthFrame"), QStringLiteral("420"));
    TypeOver(form().Controls().Find<LabeledEdit>("EditMassFrame"), QStringLiteral("12"));
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    ExpectOutputs(*fixture_, CalcFrame(FrameRequest{"420", "200", "12", FrameMaterial::Gold,
                                                    FrameBase::Plastic4, true},
                                       {",", kShopSettings}));
    // The second round goes on from the first. The width of 420 and the quantity of 12 are still
    // in the edits, and the second click on the glass check box takes it off again, which is why
    // the request ends in false.
    Click(form().Controls().Find<QRadioButton>("RBFrameSilver"));
    Click(form().Controls().Find<QRadioButton>("RBFrameNone"));
    Click(form().Controls().Find<QCheckBox>("CheckBoxFrameSteklo"));
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    ExpectOutputs(*fixture_, CalcFrame(FrameRequest{"420", "200", "12", FrameMaterial::Silver,
                                                    FrameBase::None, false},
                                       {",", kShopSettings}));
}

// Choosing the deep pocket hides the mounting group but does not clear it. The order must then say
// nothing of the holders, though they are still chosen, and must name them again once the flat
// pocket brings the group back.
void FormBehaviourTest::mountingFollowsTheGroupsVisibility() {
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet2"));
    Click(form().Controls().Find<QRadioButton>("RBPocketDerg"));
    Click(form().Controls().Find<QRadioButton>("RBPocketGl"));
    QVERIFY(form().Controls().Find<QGroupBox>("GroupBoxPocket3")->isHidden());
    Click(form().Controls().Find<QPushButton>("ButtonCalcPocket"));
    QVERIFY(fixture_->shared.OrderSummary.find("держатели") == std::string::npos);
    // The request still carries Holders, as the hidden group does, and the summary leaves them out
    // all the same. Which mounting was last chosen must therefore make no difference to a deep
    // pocket's quote.
    ExpectOutputs(*fixture_, CalcPocket(PocketRequest{"300", "200", "1", PocketKind::Deep,
                                                      PocketMounting::Holders, false},
                                        {",", kShopSettings}));

    // Back to flat with the keyboard: the group returns with its choice.
    form().Controls().Find<QRadioButton>("RBPocketGl")->setFocus();
    // An arrow key moves the choice from deep to flat without a mouse click, so the rule has to
    // follow the change of the radio button and not the click on it.
    QTest::keyClick(form().Controls().Find<QRadioButton>("RBPocketGl"), Qt::Key_Up);
    QVERIFY(form().Controls().Find<QRadioButton>("RBPocketPl")->isChecked());
    QVERIFY(!form().Controls().Find<QGroupBox>("GroupBoxPocket3")->isHidden());
    QVERIFY(form().Controls().Find<QRadioButton>("RBPocketDerg")->isChecked());
    Click(form().Controls().Find<QPushButton>("ButtonCalcPocket"));
    QCOMPARE(QString::fromStdString(fixture_->shared.OrderSummary),
             U("Плоский карман (300х200мм, дистанционные держатели) - 1 шт."));
}

// A click on a label must not pick the option beside it. All the choices are compared after each
// label and not once at the end, since a later click could undo an earlier change.
void FormBehaviourTest::labelsChangeNoSelection() {
    const auto before = Choices(form());
    const Outputs outputs = Outputs::Of(*fixture_);
    for (LinkLabel* label : form().Controls().Labels()) {
        MakeVisible(form(), label);
        Click(label);
        QCOMPARE(Choices(form()), before);
    }
    // Also with the links switched on.
    Click(form().Controls().CBOn);
    QVERIFY(form().Controls().CBOn->isChecked());
    auto withLinks = before;
    // The switch for the links is itself a check box and so appears among the choices. Its entry
    // is the one that may differ, and it is set here so that the rest can still be compared as a
    // whole.
    withLinks[QStringLiteral("Panel1/CBOn")] = 1;
    for (LinkLabel* label : form().Controls().Labels()) {
        MakeVisible(form(), label);
        Click(label);
        QCOMPARE(Choices(form()), withLinks);
    }
    QCOMPARE(Outputs::Of(*fixture_), outputs);
    QVERIFY(fixture_->boxes.boxes().empty());
}

// Neither the buttons of the disabled constructions nor their labels may move the choice away from
// the first one, with the mouse or with the arrow keys.
void FormBehaviourTest::disabledConstructionsCannotBeChosen() {
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{form().Controls().Find<QRadioButton>("RBTableFlow"),
                                         form().Controls().Find<QRadioButton>("RBTornFlow"),
                                         form().Controls().Find<LinkLabel>("LabelTableFlow"),
                                         form().Controls().Find<LinkLabel>("LabelTornFlow")}) {
        Click(w);
        QVERIFY(form().Controls().Find<QRadioButton>("RBTornWall")->isChecked());
    }
    form().Controls().Find<QRadioButton>("RBTornWall")->setFocus();
    QTest::keyClick(form().Controls().Find<QRadioButton>("RBTornWall"), Qt::Key_Down);
    // The second press goes to whatever has the focus after the first. Had the first one wrongly
    // moved on to a disabled button, this one would carry on from there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QVERIFY(form().Controls().Find<QRadioButton>("RBTornWall")->isChecked());
    QVERIFY(!form().Controls().Find<QRadioButton>("RBTableFlow")->isChecked());
    QVERIFY(!form().Controls().Find<QRadioButton>("RBTornFlow")->isChecked());
}

// Walks through the rule that ties the orientation to the format: А4 allows portrait alone, while
// А3 and А2 allow both. Each step starts from the state the one before has left, so their order
// matters.
void FormBehaviourTest::formatSequence() {
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    RadioGroup* format = form().Controls().Find<RadioGroup>("RGFormatTorn");
    RadioGroup* orient = form().Controls().Find<RadioGroup>("RGOrientTorn");

    // Under А4 landscape cannot be clicked.
    Click(orient->button(1));
    QCOMPARE(orient->itemIndex(), 0);

    // The larger format makes landscape available but does not choose it: the item becomes enabled
    // and the index stays 0.
    Click(format->button(1));  // А3
    QCOMPARE(format->itemIndex(), 1);
    QVERIFY(orient->isItemEnabled(1));
    QCOMPARE(orient->itemIndex(), 0);
    Click(orient->button(1));  // landscape
    QCOMPARE(orient->itemIndex(), 1);

    // Back under А4 a chosen landscape has to give way, or a disabled item would remain the chosen
    // one. The index, the checked button and the enabled state are looked at separately, since
    // each could be left behind.
    Click(format->button(0));  // А4
    QCOMPARE(orient->itemIndex(), 0);
    QVERIFY(orient->button(0)->isChecked());
    QVERIFY(!orient->isItemEnabled(1));

    // The landscape chosen earlier does not come back: going through А4 has made the choice
    // portrait for good, until somebody chooses again.
    Click(format->button(2));  // А2
    QVERIFY(orient->isItemEnabled(1));
    QCOMPARE(orient->itemIndex(), 0);

    Click(orient->button(1));
    Click(format->button(1));  // А3 again: the orientation stays
    QCOMPARE(orient->itemIndex(), 1);
    Click(form().Controls().Find<QPushButton>("ButtonCalcTorn"));
    TornRequest request;
    request.TornFormat = TornFormat::A3;
    request.TornOrientation = TornOrientation::Landscape;
    ExpectOutputs(*fixture_, CalcTorn(request, {",", kShopSettings}));
}

// The highlight's places form two rows, at 22 and 52, of five columns, at 13, 53, 94, 135 and 176.
// They are places in the colour group's coordinates, not on the screen. The words are feminine
// because they go into the order line as they stand.
void FormBehaviourTest::colourPicker_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QPoint>("highlight");
    QTest::addColumn<QString>("word");
    QTest::newRow("ImageBlue") << "ImageBlue" << QPoint(13, 22) << U("синяя");
    QTest::newRow("ImageGreen") << "ImageGreen" << QPoint(53, 22) << U("зеленая");
    QTest::newRow("ImageRed") << "ImageRed" << QPoint(94, 22) << U("красная");
    QTest::newRow("ImageOrange") << "ImageOrange" << QPoint(135, 22) << U("оранжевая");
    QTest::newRow("ImageYellow") << "ImageYellow" << QPoint(176, 22) << U("желтая");
    QTest::newRow("ImageTransparent") << "ImageTransparent" << QPoint(13, 52) << U("прозрачная");
    QTest::newRow("ImageWhite") << "ImageWhite" << QPoint(53, 52) << U("белая");
    QTest::newRow("ImageGray") << "ImageGray" << QPoint(94, 52) << U("серая");
    QTest::newRow("ImageBlack") << "ImageBlack" << QPoint(135, 52) << U("черная");
    QTest::newRow("ImageColor") << "ImageColor" << QPoint(176, 52) << U("разноцветная");
}

void FormBehaviourTest::colourPicker() {
    QFETCH(QString, image);
    QFETCH(QPoint, highlight);
    QFETCH(QString, word);
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    // Start from another colour so that each click has something to change.
    Click(image == "ImageGreen" ? Swatch(form(), "ImageRed") : Swatch(form(), "ImageGreen"));

    // Looked up by the row's name at run time and checked before use, so a renamed swatch fails
    // this row with a message instead of crashing the test program.
    auto* swatch = form().findChild<ColourSwatch*>(image);
    QVERIFY(swatch);
    Click(swatch);
    // One click has three effects that are checked in turn: the highlight moves, the shared colour
    // word changes, and the next order line contains the word.
    QCOMPARE(form().Controls().Find<SelectionHighlight>("ImageFrame")->pos(), highlight);
    QCOMPARE(QString::fromStdString(fixture_->shared.SelectedColourWord), word);
    Click(form().Controls().Find<QPushButton>("ButtonCalcTorn"));
    QVERIFY(QString::fromStdString(fixture_->shared.OrderSummary).contains(word));
    TornRequest request;
    request.ColourWord = word.toStdString();
    ExpectOutputs(*fixture_, CalcTorn(request, {",", kShopSettings}));
}

// The highlight lies over the swatches and moves with the choice, so a click may land on it where
// a swatch is meant. Neither its rim nor its middle may change what is chosen.
void FormBehaviourTest::clickOnHighlightOrChosenSwatchChangesNothing() {
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    Click(Swatch(form(), "ImageBlack"));
    const QPoint place = form().Controls().Find<SelectionHighlight>("ImageFrame")->pos();
    // The highlight's own frame, outside the swatch, and the swatch again.
    QWidget* group = form().Controls().Find<ColourGroup>("GroupBoxTorn4");
    // The rim is 3 pixels wide, so a point 1 pixel in from the corner lies on the highlight and
    // still outside the swatch. The point is counted from the group, as the highlight's own
    // position is.
    QTest::mouseClick(group, Qt::LeftButton, {}, place + QPoint(1, 1));
    QTest::mouseClick(group, Qt::LeftButton, {}, place + QPoint(30, 15));
    Click(Swatch(form(), "ImageBlack"));
    QCOMPARE(form().Controls().Find<SelectionHighlight>("ImageFrame")->pos(), place);
    QCOMPARE(fixture_->shared.SelectedColourWord, std::string("черная"));
    // A click through the highlight's middle reaches the swatch beneath.
    Click(Swatch(form(), "ImageGray"));
    QTest::mouseClick(
        group, Qt::LeftButton, {},
        form().Controls().Find<SelectionHighlight>("ImageFrame")->geometry().center());
    QCOMPARE(fixture_->shared.SelectedColourWord, std::string("серая"));
}

// Changing an input may trigger the window's rules, but the answers change with a calculate button
// and nothing else. The test changes colour, format, orientation, pocket kind, material and width
// after one calculation and expects the old answers still.
void FormBehaviourTest::noRuleRecalculates() {
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    const Outputs before = Outputs::Of(*fixture_);
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    Click(Swatch(form(), "ImageRed"));
    Click(form().Controls().Find<RadioGroup>("RGFormatTorn")->button(2));
    Click(form().Controls().Find<RadioGroup>("RGOrientTorn")->button(1));
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet2"));
    Click(form().Controls().Find<QRadioButton>("RBPocketGl"));
    Click(form().Controls().Find<QRadioButton>("RBPocketPl"));
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet1"));
    Click(form().Controls().Find<QRadioButton>("RBFrameGold"));
    TypeOver(form().Controls().Find<LabeledEdit>("EditWidthFrame"), QStringLiteral("999"));
    QCOMPARE(Outputs::Of(*fixture_), before);
}

void FormBehaviourTest::hoverTurnsLabelsBlueAndUnderlined() {
    QWidget* away = form().Controls().Find<QPushButton>("ButtonCalcFrame");
    for (LinkLabel* label : form().Controls().Labels()) {
        // Disabled labels keep their grey when hovered and would fail LooksHovered;
        // disabledLabelsKeepTheirGreyButUnderline covers them.
        if (!label->isEnabled()) {
            continue;
        }
        MakeVisible(form(), label);
        QTest::mouseMove(label, label->rect().center());
        QVERIFY2(LooksHovered(label), qPrintable(label->objectName()));
        // A spot in the window away from the labels, which the hover tests use to take the pointer
        // off. A label placed there would break all of them.
        QTest::mouseMove(form().window(), QPoint(2, 400));
        QVERIFY2(LooksLeft(label), qPrintable(label->objectName()));
        // The label's look is changed on entering and has to be put back on leaving with nothing
        // else altered: the font is still plain Tahoma afterwards.
        QVERIFY(!label->font().bold() && !label->font().italic());
        QCOMPARE(label->font().family(), QStringLiteral("Tahoma"));
    }
    Q_UNUSED(away);
}

void FormBehaviourTest::movingStraightToTheNextLabel() {
    LinkLabel* first = form().Controls().LabelKatalog;
    LinkLabel* second = form().Controls().LabelPricelist;
    // What the first label looked like when the second was entered.
    bool firstLeftBeforeSecondEntered = false;
    // Looks at the first label at the very moment the second reports the pointer. Checked after
    // both moves, the first would look left in either order, and two labels lit at once for a
    // moment would go unnoticed.
    connect(second, &LinkLabel::mouseEntered, this,
            [&] { firstLeftBeforeSecondEntered = LooksLeft(first); });
    QTest::mouseMove(first, first->rect().center());
    QVERIFY(LooksHovered(first));
    // Straight across the gap-free path: the next event lands on the second.
    QTest::mouseMove(second, second->rect().center());
    QVERIFY(firstLeftBeforeSecondEntered);
    QVERIFY(LooksLeft(first));
    QVERIFY(LooksHovered(second));
}

// Hovering underlines a disabled label too, but its colour stays. The palette is checked first and
// then the drawn pixels, since the style decides which of the palette's colours a disabled label
// gets.
void FormBehaviourTest::disabledLabelsKeepTheirGreyButUnderline() {
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    LinkLabel* label = form().Controls().Find<LinkLabel>("LabelTableFlow");
    const QColor grey = label->palette().color(QPalette::Disabled, QPalette::WindowText);
    QTest::mouseMove(label, label->rect().center());
    QVERIFY(label->font().underline());
    QCOMPARE(label->palette().color(QPalette::Disabled, QPalette::WindowText), grey);
    QVERIFY(grey != QColor(0, 0, 255));
    // As drawn: text and underline in the grey, nowhere the hover's blue.
    const QImage drawn = label->grab().toImage();
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c(drawn.pixel(x, y));
            // Holds for every pixel, the background included: in white and in grey blue and red
            // are about equal, while the hover's (0, 0, 255) exceeds the margin of 16 by far.
            QVERIFY(c.blue() <= c.red() + 16);
            // Adds 1 for each pixel that differs from the background. The check after the loops
            // needs it, because an empty image would pass the colour test as well.
            inked += c != label->palette().color(label->backgroundRole());
        }
    }
    QVERIFY(inked > 0);
    QTest::mouseMove(form().window(), QPoint(2, 400));
    QVERIFY(!label->font().underline());
}

void FormBehaviourTest::hoverIsDrawnBlueThenBlack_data() {
    QTest::addColumn<QString>("name");
    // Eighteen of the twenty names become rows. The names are compared as QByteArray, because
    // comparing two char pointers would compare addresses and not letters.
    for (const char* name : kLabelNames) {
        // The two disabled labels keep the style's grey (tested above).
        if (QByteArray(name) != "LabelTableFlow" && QByteArray(name) != "LabelTornFlow") {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
}

// Judges the label by its pixels, once with the pointer on it and once after it has left, so a
// palette that is set but not used in drawing is found out.
void FormBehaviourTest::hoverIsDrawnBlueThenBlack() {
    QFETCH(QString, name);
    auto* label = form().findChild<LinkLabel*>(name);
    QVERIFY(label);
    MakeVisible(form(), label);

    QTest::mouseMove(label, label->rect().center());
    const DrawnText hovered = DrawnText::Of(label);
    QVERIFY(hovered.glyphInk > 0);
    QCOMPARE(hovered.blueInk, hovered.glyphInk);
    QVERIFY2(Near(hovered.colour, QColor(0, 0, 255)), qPrintable(hovered.colour.name()));
    QVERIFY(hovered.underlined);

    QTest::mouseMove(form().window(), QPoint(2, 400));
    const DrawnText left = DrawnText::Of(label);
    // The same amount of glyph ink in both states means that the letters kept their shape and
    // place; only the colour and the underline, which is not counted here, have changed.
    QCOMPARE(left.glyphInk, hovered.glyphInk);
    QCOMPARE(left.blackInk, left.glyphInk);
    QVERIFY2(Near(left.colour, QColor(0, 0, 0)), qPrintable(left.colour.name()));
    QVERIFY(!left.underlined);
}

// All twenty names, with the two disabled labels among them: the hand is shown over those as well.
void FormBehaviourTest::everyLabelShowsTheHand_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : kLabelNames) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// The pointer's shape is what the window asks the windowing system for,
// once the event loop has done what the move left it to do.
void FormBehaviourTest::everyLabelShowsTheHand() {
    QFETCH(QString, name);
    auto* label = form().findChild<LinkLabel*>(name);
    QVERIFY(label);
    MakeVisible(form(), label);
    QWindow* window = form().windowHandle();
    auto moveTo = [](QWidget* w, QPoint at) {
        QTest::mouseMove(w, at);
        // Delivers what the move has only queued. Asked before that, the window could still report
        // the previous shape.
        QCoreApplication::sendPostedEvents();
    };

    moveTo(label, label->rect().center());
    QCOMPARE(window->cursor().shape(), Qt::PointingHandCursor);
    moveTo(form().window(), QPoint(2, 400));
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    // From one label straight onto the next, and off again.
    LinkLabel* next = form().Controls().LabelKatalog == label ? form().Controls().LabelKitten
                                                              : form().Controls().LabelKatalog;
    // Puts the pointer on another label first, so that the tested one is entered straight from a
    // neighbour. Leaving the neighbour must not bring the arrow back over the label entered after
    // it. The neighbour is the catalogue label, or the kitten label when the catalogue label is
    // the one tested.
    moveTo(next, next->rect().center());
    moveTo(label, label->rect().center());
    QCOMPARE(window->cursor().shape(), Qt::PointingHandCursor);
    moveTo(form().window(), QPoint(2, 400));
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
}

// Nine rows, three keys on each of three tabs. The keypad's Enter is a key of its own in Qt and
// comes with the keypad modifier, as it would from a real keyboard, so a button that knows only
// Return would fail its row.
void FormBehaviourTest::focusedButtonIsPressedByItsKeys_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    const char* tabs[] = {"Рамки", "Карманы", "Перекидные"};
    for (int tab = 0; tab < 3; ++tab) {
        QTest::addRow("%s, Return", tabs[tab]) << tab << Qt::Key_Return << Qt::KeyboardModifiers();
        QTest::addRow("%s, keypad Enter", tabs[tab])
            << tab << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
        QTest::addRow("%s, Space", tabs[tab]) << tab << Qt::Key_Space << Qt::KeyboardModifiers();
    }
}

void FormBehaviourTest::focusedButtonIsPressedByItsKeys() {
    QFETCH(int, tab);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QWidget* const sheets[] = {form().Controls().Find<QWidget>("TabSheet1"),
                               form().Controls().Find<QWidget>("TabSheet2"),
                               form().Controls().Find<QWidget>("TabSheet3")};
    QPushButton* const buttons[] = {form().Controls().Find<QPushButton>("ButtonCalcFrame"),
                                    form().Controls().Find<QPushButton>("ButtonCalcPocket"),
                                    form().Controls().Find<QPushButton>("ButtonCalcTorn")};
    ShowTab(form(), sheets[tab]);
    // Back from the first answer field to the shown tab's button.
    form().Controls().EditVes->setFocus(Qt::TabFocusReason);
    // Also shows that the button is the last stop before the answer fields on whichever tab is
    // shown, and that the buttons on the hidden tabs are passed over.
    Press(form(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), buttons[tab]);

    Press(form(), key, modifiers);
    // No calculation has run before in this test, so any text here comes from the key press.
    QVERIFY(!form().Controls().EditPrice1->text().isEmpty());
    QVERIFY(!fixture_->shared.OrderSummary.empty());
    // The focus stays on the button, so a second press of the key would calculate again.
    QCOMPARE(QApplication::focusWidget(), buttons[tab]);
    QVERIFY(fixture_->boxes.boxes().empty());
}

// A row gives the tab, what is clicked beforehand, where the focus starts, the direction, and the
// stops expected one after another. Of a group of radio buttons just the checked one is a stop;
// the others are reached with the arrow keys.
void FormBehaviourTest::tabStopsAtTheCheckedRadioButton_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("clicked");  // chosen with the mouse first
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("visits");
    QTest::newRow("frame, at start") << 0 << QStringList{} << "EditMassFrame" << false
                                     << QStringList{"RBFramePlastic", "RBFrameOrgalit",
                                                    "CheckBoxFrameSteklo", "ButtonCalcFrame"};
    QTest::newRow("frame, after choosing")
        << 0 << QStringList{"RBFrameGold", "RBFramePlastic4"} << "EditMassFrame" << false
        << QStringList{"RBFrameGold", "RBFramePlastic4", "CheckBoxFrameSteklo"};
    QTest::newRow("frame, backwards")
        << 0 << QStringList{} << "ButtonCalcFrame" << true
        << QStringList{"CheckBoxFrameSteklo", "RBFrameOrgalit", "RBFramePlastic", "EditMassFrame"};
    QTest::newRow("pocket, at start")
        << 1 << QStringList{} << "EditPocketMass" << false
        << QStringList{"RBPocketPl", "RBPocketSkotch", "ButtonCalcPocket"};
    // Holders are chosen before the deep pocket hides their group, so the group has a checked
    // button and is still no stop: Tab goes from the pocket kind straight to the button.
    QTest::newRow("pocket, deep") << 1 << QStringList{"RBPocketDerg", "RBPocketGl"}
                                  << "EditPocketMass" << false
                                  << QStringList{"RBPocketGl", "ButtonCalcPocket"};
    // The same choices and then flat again: the group is back in the round, and the stop in it is
    // the holders chosen before it was hidden.
    QTest::newRow("pocket, flat again")
        << 1 << QStringList{"RBPocketDerg", "RBPocketGl", "RBPocketPl"} << "EditPocketMass" << false
        << QStringList{"RBPocketPl", "RBPocketDerg", "ButtonCalcPocket"};
    QTest::newRow("flip, at start")
        << 2 << QStringList{} << "RBTornWall" << false
        << QStringList{"EditMassTornFrame", "RGFormatTorn/Item0", "EditMassTorn",
                       "RGOrientTorn/Item0", "ButtonCalcTorn"};
    QTest::newRow("flip, А2 landscape")
        << 2 << QStringList{"RGFormatTorn/Item2", "RGOrientTorn/Item1"} << "EditMassTornFrame"
        << false
        << QStringList{"RGFormatTorn/Item2", "EditMassTorn", "RGOrientTorn/Item1",
                       "ButtonCalcTorn"};
    // А4 turns the focused landscape item back to portrait and disables it.
    QTest::newRow("flip, А4 takes back the landscape")
        << 2 << QStringList{"RGFormatTorn/Item1", "RGOrientTorn/Item1", "RGFormatTorn/Item0"}
        << "EditMassTornFrame" << false
        << QStringList{"RGFormatTorn/Item0", "EditMassTorn", "RGOrientTorn/Item0",
                       "ButtonCalcTorn"};
    // The first row of this tab walked the other way, which must give the same stops in reverse.
    QTest::newRow("flip, backwards")
        << 2 << QStringList{} << "ButtonCalcTorn" << true
        << QStringList{"RGOrientTorn/Item0", "EditMassTorn", "RGFormatTorn/Item0",
                       "EditMassTornFrame", "RBTornWall"};
}

void FormBehaviourTest::tabStopsAtTheCheckedRadioButton() {
    QFETCH(int, tab);
    QFETCH(QStringList, clicked);
    QFETCH(QString, from);
    QFETCH(bool, backwards);
    QFETCH(QStringList, visits);
    QWidget* const sheets[] = {form().Controls().Find<QWidget>("TabSheet1"),
                               form().Controls().Find<QWidget>("TabSheet2"),
                               form().Controls().Find<QWidget>("TabSheet3")};
    ShowTab(form(), sheets[tab]);
    for (const QString& name : clicked) {
        QWidget* w = Named(form(), name);
        QVERIFY2(w, qPrintable(name));
        Click(w);
    }
    Named(form(), from)->setFocus(Qt::OtherFocusReason);
    QStringList visited;
    // One press for each expected stop, so a row decides how far round the test goes and need not
    // cover the whole tab. The names are collected first and compared together.
    for (qsizetype i = 0; i < visits.size(); ++i) {
        Press(form(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        visited << FocusName(QApplication::focusWidget());
    }
    QCOMPARE(visited, visits);
}

// Down and Right go to the next button, Up and Left to the previous one. The starting button is
// the checked one in every row, either from the start state or by the click listed before it.
void FormBehaviourTest::arrowKeysMoveWithinTheGroup_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("clicked");  // chosen with the mouse first
    QTest::addColumn<QString>("from");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("material, down")
        << 0 << QStringList{} << "RBFramePlastic" << Qt::Key_Down << "RBFrameSilver";
    QTest::newRow("material, right")
        << 0 << QStringList{} << "RBFramePlastic" << Qt::Key_Right << "RBFrameSilver";
    QTest::newRow("material, up from the first wraps")
        << 0 << QStringList{} << "RBFramePlastic" << Qt::Key_Up << "RBFrameGold";
    QTest::newRow("material, down from the last wraps")
        << 0 << QStringList{"RBFrameGold"} << "RBFrameGold" << Qt::Key_Down << "RBFramePlastic";
    QTest::newRow("base, left") << 0 << QStringList{} << "RBFrameOrgalit" << Qt::Key_Left
                                << "RBFrameNone";
    QTest::newRow("pocket kind, down")
        << 1 << QStringList{} << "RBPocketPl" << Qt::Key_Down << "RBPocketGl";
    QTest::newRow("mounting, up wraps")
        << 1 << QStringList{} << "RBPocketSkotch" << Qt::Key_Up << "RBPocketDerg";
    QTest::newRow("format, right")
        << 2 << QStringList{} << "RGFormatTorn/Item0" << Qt::Key_Right << "RGFormatTorn/Item1";
    QTest::newRow("format, down") << 2 << QStringList{} << "RGFormatTorn/Item0" << Qt::Key_Down
                                  << "RGFormatTorn/Item1";
    QTest::newRow("format, left wraps")
        << 2 << QStringList{} << "RGFormatTorn/Item0" << Qt::Key_Left << "RGFormatTorn/Item2";
    QTest::newRow("format, right from the last wraps")
        << 2 << QStringList{"RGFormatTorn/Item2"} << "RGFormatTorn/Item2" << Qt::Key_Right
        << "RGFormatTorn/Item0";
    QTest::newRow("orientation under А3")
        << 2 << QStringList{"RGFormatTorn/Item1"} << "RGOrientTorn/Item0" << Qt::Key_Down
        << "RGOrientTorn/Item1";
    // Portrait is the only enabled item here, so the search for the next one goes round past
    // landscape and ends where it began: start and goal are the same.
    QTest::newRow("orientation under А4 skips the disabled")
        << 2 << QStringList{} << "RGOrientTorn/Item0" << Qt::Key_Down << "RGOrientTorn/Item0";
    QTest::newRow("construction skips the disabled")
        << 2 << QStringList{} << "RBTornWall" << Qt::Key_Up << "RBTornWall";
}

// An arrow key moves to the next or previous enabled button of the group,
// round from the last to the first, and checks it; Tab then leaves from it
// and Shift+Tab comes back to it.
void FormBehaviourTest::arrowKeysMoveWithinTheGroup() {
    QFETCH(int, tab);
    QFETCH(QStringList, clicked);
    QFETCH(QString, from);
    QFETCH(Qt::Key, key);
    QFETCH(QString, to);
    QWidget* const sheets[] = {form().Controls().Find<QWidget>("TabSheet1"),
                               form().Controls().Find<QWidget>("TabSheet2"),
                               form().Controls().Find<QWidget>("TabSheet3")};
    ShowTab(form(), sheets[tab]);
    for (const QString& name : clicked) {
        Click(Named(form(), name));
    }
    Named(form(), from)->setFocus(Qt::TabFocusReason);
    Press(form(), key);
    QCOMPARE(FocusName(QApplication::focusWidget()), to);
    auto* target = qobject_cast<QRadioButton*>(Named(form(), to));
    // Moving the focus is not enough, the button reached has to be checked too; otherwise Tab and
    // Shift+Tab below would go by the old choice.
    QVERIFY(target && target->isChecked());
    Press(form(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != target);
    Press(form(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(FocusName(QApplication::focusWidget()), to);
}

// Typing and deleting leave the answers alone, while selecting and copying still work. That is the
// difference between a read-only field and a disabled one.
void FormBehaviourTest::answersAreReadOnlyButCopyable() {
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    QLineEdit* price = form().Controls().EditPrice1;
    price->setFocus();
    QTest::keyClicks(price, QStringLiteral("9"));
    QTest::keyClick(price, Qt::Key_Backspace);
    QCOMPARE(price->text(), QStringLiteral("223"));
    QTest::keyClick(price, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(price, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("223"));

    AnswerMemo* memo = form().Controls().MemoDescription;
    const QString text = memo->text();
    memo->setFocus();
    QTest::keyClicks(memo->viewport(), QStringLiteral("x"));
    QTest::keyClick(memo, Qt::Key_Delete);
    QCOMPARE(memo->text(), text);
    QCOMPARE(memo->toPlainText(), QString(text).replace(QStringLiteral("\r\n"), "\n"));
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    // The memo holds CR LF line ends, but its view and therefore the clipboard have plain LF.
    // Whoever needs the exact text has to take it from text() and not from a copy.
    QCOMPARE(QApplication::clipboard()->text(),
             QString(text).replace(QStringLiteral("\r\n"), "\n"));
}

void FormBehaviourTest::decimalSeparatorFollowsTheLocale() {
    // A window of its own whose system reports a full stop, because the separator is among the
    // things this test changes; the fixture of the other tests stays untouched.
    FormFixture pointFixture(QStringLiteral("."));
    TForm1& f = *pointFixture.form;
    Click(f.Controls().Find<QPushButton>("ButtonCalcFrame"));
    QCOMPARE(f.Controls().EditVes->text(), QStringLiteral("0.17"));

    // The system announces a change of the regional settings.
    pointFixture.setSystemDecimalPoint(QStringLiteral(","));
    QCOMPARE(f.Controls().EditVes->text(), QStringLiteral("0.17"));  // nothing recalculates
    // Stands in for the system's announcement. The new decimal point is set before it is sent, and
    // sendEvent returns after the window has handled it, so the click that follows already uses
    // the new separator.
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(&f, &change);
    Click(f.Controls().Find<QPushButton>("ButtonCalcFrame"));
    QCOMPARE(f.Controls().EditVes->text(), QStringLiteral("0,17"));

    // A decimal point longer than one character gives a full stop.
    pointFixture.setSystemDecimalPoint(QStringLiteral("::"));
    QApplication::sendEvent(&f, &change);
    Click(f.Controls().Find<QPushButton>("ButtonCalcFrame"));
    // "::" cannot be used as a separator of one character, so the answer falls back to "0.17" and
    // keeps neither the comma used before nor a part of the long text.
    QCOMPARE(f.Controls().EditVes->text(), QStringLiteral("0.17"));
}

void FormBehaviourTest::swatchesShowTheirColours() {
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    // The colour in the middle of each swatch, as drawn on the screen.
    const QImage group = form().Controls().Find<ColourGroup>("GroupBoxTorn4")->grab().toImage();
    // The grabbed image counts device pixels while widget geometry counts logical ones. On a
    // screen with a ratio of 2 the point (20, 30) is found at (40, 60), so every position is
    // multiplied before a pixel is read.
    const qreal scale = group.devicePixelRatio();
    // Uses the widget's geometry as a place in the group's image, which is right for direct
    // children of the group; anything nested deeper would need its position mapped first.
    auto middle = [&](const QWidget* w) {
        return QColor(group.pixel((w->geometry().center() * scale)));
    };
    // Pairs a swatch with a test for its colour. The tests capture nothing and so convert to plain
    // function pointers. They ask for ranges and leads rather than exact values, which leaves room
    // for changing a shade without changing this test.
    struct Expect {
        const QWidget* swatch;
        bool (*looks)(QColor);
    };
    const Expect expected[] = {
        {Swatch(form(), "ImageBlue"),
         [](QColor c) { return c.blue() > c.red() + 80 && c.blue() > c.green() + 80; }},
        {Swatch(form(), "ImageGreen"),
         [](QColor c) { return c.green() > c.red() + 60 && c.green() > c.blue() + 60; }},
        {Swatch(form(), "ImageRed"),
         [](QColor c) { return c.red() > c.green() + 100 && c.red() > c.blue() + 100; }},
        {Swatch(form(), "ImageOrange"),
         [](QColor c) {
             return c.red() > 200 && c.green() > 80 && c.green() < 180 && c.blue() < 80;
         }},
        {Swatch(form(), "ImageYellow"),
         [](QColor c) { return c.red() > 200 && c.green() > 180 && c.blue() < 100; }},
        {Swatch(form(), "ImageWhite"),
         [](QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }},
        {Swatch(form(), "ImageGray"),
         [](QColor c) {
             return c.red() > 90 && c.red() < 170 && qAbs(c.red() - c.green()) < 10 &&
                    qAbs(c.red() - c.blue()) < 10;
         }},
        {Swatch(form(), "ImageBlack"),
         [](QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; }},
    };
    for (const Expect& e : expected) {
        QVERIFY2(e.looks(middle(e.swatch)), qPrintable(e.swatch->objectName()));
    }
    // The highlight is only a frame: blue shows inside it, its edge is dark.
    const QColor edge(group.pixel(
        form().Controls().Find<SelectionHighlight>("ImageFrame")->geometry().topLeft() * scale));
    QVERIFY(edge.lightness() < 60);
    // The assorted swatch shows several colours across its width.
    QSet<QRgb> colours;
    const QRect assorted = Swatch(form(), "ImageColor")->geometry();
    // Goes along the middle row and leaves out two pixels at either end, so that the swatch's
    // border does not count as a colour. For a swatch from 0 to 19 the columns read are 2 to 17.
    for (int x = assorted.left() + 2; x < assorted.right() - 1; ++x) {
        colours.insert(group.pixel(QPoint(x, assorted.center().y()) * scale));
    }
    QVERIFY(colours.size() >= 4);
}

// Supplies main with a QApplication and runs the private slots in the order of their declaration.
// The moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(FormBehaviourTest)
#include "form_behaviour_test.moc"
