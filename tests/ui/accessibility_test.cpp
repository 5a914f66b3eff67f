// The window as a screen reader sees it, through Qt's accessibility
// interfaces: the window is a frame, every label and colour swatch can be
// pressed, and the swatches tell which colour is chosen.
#include <QAccessible>
#include <QtTest>

#include "tests/ui/form_fixture.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

bool OffersPress(QAccessibleInterface* a) {
    QAccessibleActionInterface* actions = a->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

void DoPress(QAccessibleInterface* a) {
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// What the labels' actions have reached outside the window so far: the
// addresses handed to the desktop and the word processors started.
struct Reached {
    QStringList addresses;
    int exports = 0;

    // What was added after `earlier`.
    Reached Since(const Reached& earlier) const {
        return {addresses.mid(earlier.addresses.size()), exports - earlier.exports};
    }
    friend bool operator==(const Reached&, const Reached&) = default;
};

char* toString(const Reached& r) {
    return QTest::toString(
        QStringLiteral("%1; %2 export(s)").arg(r.addresses.join(QLatin1Char(' '))).arg(r.exports));
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup() { fixture_.reset(); }

    void windowIsAFrame();
    void labelsArePressedLikeAClick_data();
    void labelsArePressedLikeAClick();
    void disabledLabelsOfferNoPress();
    void swatchesArePressedAndShowTheChoice_data();
    void swatchesArePressedAndShowTheChoice();
    void labelsAndImagesTakeNoFocus();

  private:
    TForm1& form() { return *fixture_->form; }
    Reached reached() const {
        Reached r;
        for (const auto& call : fixture_->opener->calls) {
            r.addresses << QString::fromStdString(call.address);
        }
        r.exports = fixture_->word.created;
        return r;
    }
    std::unique_ptr<FormFixture> fixture_;
};

void AccessibilityTest::init() {
    fixture_ = std::make_unique<FormFixture>();
    QVERIFY(QTest::qWaitForWindowActive(fixture_->form.get()));
}

void AccessibilityTest::windowIsAFrame() {
    QAccessibleInterface* window = Accessible(&form());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), form().windowTitle());
}

void AccessibilityTest::labelsArePressedLikeAClick_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("acts");  // the label's click has an action
    for (const char* name : {"Label1", "LabelFramePlastic", "LabelFrameNone", "LabelFrameOrgalit",
                             "LabelFramePlastic4", "LabelPocketSkotch", "LabelPocketDerg"}) {
        QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
    for (const char* name : {"LabelFrameSilver", "LabelFrameGold", "LabelPocketPl", "LabelPocketGl",
                             "LabelTornWall", "LabelDescription", "LabelKitten", "LabelKatalog",
                             "LabelPricelist", "LabelDrive", "LabelZakaz"}) {
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    }
}

// A press through the accessibility interface does what a click with the
// mouse does: the same address reaches the desktop, the same document the
// word processor, or nothing for the labels without an action.
void AccessibilityTest::labelsArePressedLikeAClick() {
    QFETCH(QString, name);
    QFETCH(bool, acts);
    auto* label = form().findChild<LinkLabel*>(name);
    QVERIFY(label);
    // Links on and an answer to export, so that every action has an effect.
    Click(form().Controls().CBOn);
    Click(form().Controls().ButtonCalcFrame);
    QVERIFY(!form().Controls().MemoDescription->text().isEmpty());

    QAccessibleInterface* a = Accessible(label);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), label->text());
    QVERIFY(OffersPress(a));

    const Reached before = reached();
    DoPress(a);
    const Reached pressed = reached();
    for (QWidget* sheet :
         {form().Controls().TabSheet1, form().Controls().TabSheet2, form().Controls().TabSheet3}) {
        if (sheet->isAncestorOf(label)) {
            ShowTab(form(), sheet);
        }
    }
    Click(label);
    const Reached clicked = reached();

    // What the press added equals what the click added after it.
    QCOMPARE(pressed.Since(before), clicked.Since(pressed));
    QCOMPARE(pressed.Since(before) != Reached{}, acts);
    QVERIFY(fixture_->boxes.boxes().empty());
}

void AccessibilityTest::disabledLabelsOfferNoPress() {
    Click(form().Controls().CBOn);
    for (LinkLabel* label : {form().Controls().LabelTableFlow, form().Controls().LabelTornFlow}) {
        QAccessibleInterface* a = Accessible(label);
        QVERIFY(a);
        QVERIFY(a->state().disabled);
        QVERIFY(!OffersPress(a));
    }
    // An enabled label offers it, so the absence above is the disabled state's.
    QVERIFY(OffersPress(Accessible(form().Controls().LabelTornWall)));
}

void AccessibilityTest::swatchesArePressedAndShowTheChoice_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("word");
    const std::pair<const char*, const char*> rows[] = {
        {"ImageBlue", "синяя"},    {"ImageGreen", "зеленая"},
        {"ImageRed", "красная"},   {"ImageOrange", "оранжевая"},
        {"ImageYellow", "желтая"}, {"ImageTransparent", "прозрачная"},
        {"ImageWhite", "белая"},   {"ImageGray", "серая"},
        {"ImageBlack", "черная"},  {"ImageColor", "разноцветная"},
    };
    for (const auto& [image, word] : rows) {
        QTest::newRow(image) << QString::fromLatin1(image) << QString::fromUtf8(word);
    }
}

// Pressing a swatch chooses its colour as a click does, and from then on
// that swatch, and only it, is the selected one.
void AccessibilityTest::swatchesArePressedAndShowTheChoice() {
    QFETCH(QString, image);
    QFETCH(QString, word);
    ShowTab(form(), form().Controls().TabSheet3);
    auto* swatch = form().findChild<ColourSwatch*>(image);
    QVERIFY(swatch);
    auto selected = [this] {
        QStringList names;
        for (ColourSwatch* s : form().Controls().ColourImages) {
            QAccessibleInterface* a = Accessible(s);
            if (a->state().selected) {
                names << s->objectName();
            }
        }
        return names;
    };
    // At start the blue one is chosen.
    QCOMPARE(selected(), QStringList{"ImageBlue"});
    // Start from another colour so that each press has something to change.
    Click(image == "ImageGreen" ? Swatch(form(), "ImageRed") : Swatch(form(), "ImageGreen"));
    QVERIFY(!selected().contains(image));

    QAccessibleInterface* a = Accessible(swatch);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), swatch->toolTip());
    QVERIFY(a->state().selectable);
    QVERIFY(OffersPress(a));
    DoPress(a);
    QCOMPARE(QString::fromStdString(fixture_->shared.SelectedColourWord), word);
    QCOMPARE(form().Controls().ImageFrame->pos(), swatch->pos() - QPoint(3, 3));
    QCOMPARE(selected(), QStringList{image});
}

void AccessibilityTest::labelsAndImagesTakeNoFocus() {
    std::vector<QWidget*> widgets;
    for (LinkLabel* label : form().Controls().Labels()) {
        widgets.push_back(label);
    }
    for (ColourSwatch* swatch : form().Controls().ColourImages) {
        widgets.push_back(swatch);
    }
    for (QWidget* w : widgets) {
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        QVERIFY2(!Accessible(w)->state().focusable, qPrintable(w->objectName()));
    }
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
