// The window as a screen reader sees it, through Qt's accessibility
// interfaces: the window is a frame, every label and colour swatch can be
// pressed, and the swatches tell which colour is chosen. A label is a link
// or a button by what its click does; the containers are named groups.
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

// What pressing a label reaches outside the window.
enum class Effect { Nothing, WebPage, Mail, Document };

Effect EffectOf(const Reached& added) {
    if (added == Reached{}) {
        return Effect::Nothing;
    }
    if (added.addresses.isEmpty() && added.exports == 1) {
        return Effect::Document;
    }
    if (added.addresses.size() == 1 && added.exports == 0) {
        const QString& address = added.addresses.front();
        if (address.startsWith(QLatin1String("mailto:"))) {
            return Effect::Mail;
        }
        if (address.startsWith(QLatin1String("http://")) ||
            address.startsWith(QLatin1String("https://"))) {
            return Effect::WebPage;
        }
    }
    QTest::qFail(qPrintable(QStringLiteral("unexpected: ") + toString(added)), __FILE__, __LINE__);
    return Effect::Nothing;
}

// How a screen reader should announce a control by what pressing it does:
// a web page is reached by a link, a mail or a document is made by a
// button, and what does nothing is text.
QAccessible::Role RoleFor(Effect effect) {
    switch (effect) {
        case Effect::WebPage:
            return QAccessible::Link;
        case Effect::Mail:
        case Effect::Document:
            return QAccessible::Button;
        case Effect::Nothing:
            break;
    }
    return QAccessible::StaticText;
}

// The window's tree as a screen reader walks it: from the window down
// through each node's children. Every step up from a child must lead back
// to the node it came from, at the index it was found at, or a screen
// reader loses its place.
struct Tree {
    std::vector<QAccessibleInterface*> nodes;
    QStringList inconsistencies;

    explicit Tree(QAccessibleInterface* root) { Walk(root); }

    // The node of this object, when the walk reached it.
    QAccessibleInterface* Find(const QObject* object) const {
        for (QAccessibleInterface* node : nodes) {
            if (node->object() == object) {
                return node;
            }
        }
        return nullptr;
    }

  private:
    void Walk(QAccessibleInterface* node) {
        nodes.push_back(node);
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child) {
                inconsistencies
                    << QStringLiteral("%1: child %2 missing").arg(Describe(node)).arg(i);
                continue;
            }
            if (child->parent() != node || node->indexOfChild(child) != i) {
                inconsistencies << QStringLiteral("%1: child %2 (%3) does not lead back")
                                       .arg(Describe(node))
                                       .arg(i)
                                       .arg(Describe(child));
            }
            Walk(child);
        }
    }

    static QString Describe(QAccessibleInterface* node) {
        return node->object() && !node->object()->objectName().isEmpty()
                   ? node->object()->objectName()
                   : node->text(QAccessible::Name);
    }
};

}  // namespace

Q_DECLARE_METATYPE(Effect)

class AccessibilityTest : public FormTest {
    Q_OBJECT
  private slots:
    void windowIsAFrame();
    void labelsArePressedLikeAClick_data();
    void labelsArePressedLikeAClick();
    void disabledLabelsOfferNoPress();
    void swatchesArePressedAndShowTheChoice_data();
    void swatchesArePressedAndShowTheChoice();
    void labelsAndImagesTakeNoFocus();
    void labelsAreAnnouncedByWhatTheyDo_data();
    void labelsAreAnnouncedByWhatTheyDo();
    void containersAreAnnouncedAsWhatTheyAre_data();
    void containersAreAnnouncedAsWhatTheyAre();
    void onlyTheWindowIsAFrame();
    void colourGroupHoldsTheSwatchesAlone();

  private:
    Reached reached() const {
        Reached r;
        for (const auto& call : fixture_->opener->calls) {
            r.addresses << QString::fromStdString(call.address);
        }
        r.exports = fixture_->word.created;
        return r;
    }
};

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
    ReadyEveryAction();

    QAccessibleInterface* a = Accessible(label);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), label->text());
    QVERIFY(OffersPress(a));

    const Reached before = reached();
    DoPress(a);
    const Reached pressed = reached();
    for (QWidget* sheet : {form().Controls().Find<QWidget>("TabSheet1"),
                           form().Controls().Find<QWidget>("TabSheet2"),
                           form().Controls().Find<QWidget>("TabSheet3")}) {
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
    for (LinkLabel* label : {form().Controls().Find<LinkLabel>("LabelTableFlow"),
                             form().Controls().Find<LinkLabel>("LabelTornFlow")}) {
        QAccessibleInterface* a = Accessible(label);
        QVERIFY(a);
        QVERIFY(a->state().disabled);
        QVERIFY(!OffersPress(a));
    }
    // An enabled label offers it, so the absence above is the disabled state's.
    QVERIFY(OffersPress(Accessible(form().Controls().Find<LinkLabel>("LabelTornWall"))));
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
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    auto* swatch = form().findChild<ColourSwatch*>(image);
    QVERIFY(swatch);
    auto selected = [this] {
        QStringList names;
        for (ColourSwatch* s : form().Controls().ColourImages()) {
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
    QCOMPARE(form().Controls().Find<SelectionHighlight>("ImageFrame")->pos(),
             swatch->pos() - QPoint(3, 3));
    QCOMPARE(selected(), QStringList{image});
}

void AccessibilityTest::labelsAndImagesTakeNoFocus() {
    std::vector<QWidget*> widgets;
    for (LinkLabel* label : form().Controls().Labels()) {
        widgets.push_back(label);
    }
    for (ColourSwatch* swatch : form().Controls().ColourImages()) {
        widgets.push_back(swatch);
    }
    for (QWidget* w : widgets) {
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        QVERIFY2(!Accessible(w)->state().focusable, qPrintable(w->objectName()));
    }
}

void AccessibilityTest::labelsAreAnnouncedByWhatTheyDo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Effect>("effect");
    const std::pair<const char*, Effect> rows[] = {
        {"Label1", Effect::Nothing},
        {"LabelFramePlastic", Effect::Nothing},
        {"LabelFrameSilver", Effect::WebPage},
        {"LabelFrameGold", Effect::WebPage},
        {"LabelFrameNone", Effect::Nothing},
        {"LabelFrameOrgalit", Effect::Nothing},
        {"LabelFramePlastic4", Effect::Nothing},
        {"LabelPocketPl", Effect::WebPage},
        {"LabelPocketGl", Effect::WebPage},
        {"LabelPocketSkotch", Effect::Nothing},
        {"LabelPocketDerg", Effect::Nothing},
        {"LabelTornWall", Effect::WebPage},
        {"LabelTableFlow", Effect::Nothing},
        {"LabelTornFlow", Effect::Nothing},
        {"LabelDescription", Effect::Document},
        {"LabelKitten", Effect::WebPage},
        {"LabelKatalog", Effect::WebPage},
        {"LabelPricelist", Effect::WebPage},
        {"LabelDrive", Effect::WebPage},
        {"LabelZakaz", Effect::Mail},
    };
    for (const auto& [name, effect] : rows) {
        QTest::newRow(name) << QString::fromLatin1(name) << effect;
    }
}

// Each of the twenty labels, reached through the tree, is announced by its
// caption and as what pressing it does.
void AccessibilityTest::labelsAreAnnouncedByWhatTheyDo() {
    QFETCH(QString, name);
    QFETCH(Effect, effect);
    auto* label = form().findChild<LinkLabel*>(name);
    QVERIFY(label);
    ReadyEveryAction();

    const Tree tree(Accessible(&form()));
    QAccessibleInterface* a = tree.Find(label);
    QVERIFY2(a, "the label is not in the window's tree");
    QCOMPARE(a->text(QAccessible::Name), label->text());
    QCOMPARE(a->role(), RoleFor(effect));

    const Reached before = reached();
    if (OffersPress(a)) {
        DoPress(a);
    }
    QCOMPARE(EffectOf(reached().Since(before)), effect);
    QVERIFY(fixture_->boxes.boxes().empty());
}

void AccessibilityTest::containersAreAnnouncedAsWhatTheyAre_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("window") << "Form1" << QAccessible::Window
                            << "Калькулятор багета, карманов и перекидных устройств";
    // A group of controls, not an unnamed frame.
    QTest::newRow("bottom bar") << "Panel1" << QAccessible::Grouping << "Интернет-ссылки и заказ";
    QTest::newRow("answer area") << "GroupBoxOtvet" << QAccessible::Grouping << "Ответ";
    QTest::newRow("colour group") << "GroupBoxTorn4" << QAccessible::Grouping
                                  << "Цвет рамок перекидной системы";
    // The text under the caption "Описание": the answer's description, not
    // the whole answer area.
    QTest::newRow("memo") << "MemoDescription" << QAccessible::EditableText << "Описание";
}

void AccessibilityTest::containersAreAnnouncedAsWhatTheyAre() {
    QFETCH(QString, object);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QObject* control = object == form().objectName() ? &form() : form().findChild<QObject*>(object);
    QVERIFY(control);
    const Tree tree(Accessible(&form()));
    QAccessibleInterface* a = tree.Find(control);
    QVERIFY2(a, "not in the window's tree");
    QCOMPARE(a->role(), role);
    QCOMPARE(a->text(QAccessible::Name), name);
}

// Screen readers take a window or a frame for a window of its own: only the
// window itself may be one. Every group has a name, and the whole tree can
// be walked down and back up.
void AccessibilityTest::onlyTheWindowIsAFrame() {
    for (QWidget* sheet : {form().Controls().Find<QWidget>("TabSheet1"),
                           form().Controls().Find<QWidget>("TabSheet2"),
                           form().Controls().Find<QWidget>("TabSheet3")}) {
        ShowTab(form(), sheet);
        const Tree tree(Accessible(&form()));
        QStringList frames;
        QStringList unnamedGroups;
        for (QAccessibleInterface* node : tree.nodes) {
            const QString what = node->object() ? node->object()->objectName() : QString();
            if (node->role() == QAccessible::Window || node->role() == QAccessible::Border) {
                frames << what;
            }
            if (node->role() == QAccessible::Grouping &&
                node->text(QAccessible::Name).trimmed().isEmpty()) {
                unnamedGroups << what;
            }
        }
        QCOMPARE(frames, QStringList{form().objectName()});
        QCOMPARE(unnamedGroups, QStringList());
        QCOMPARE(tree.inconsistencies, QStringList());
    }
}

// The colour group holds the ten swatches and nothing else: no child that
// repeats its caption. The swatch under the highlight is still found where
// it lies.
void AccessibilityTest::colourGroupHoldsTheSwatchesAlone() {
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    QWidget* group = form().Controls().Find<ColourGroup>("GroupBoxTorn4");
    const Tree tree(Accessible(&form()));
    QAccessibleInterface* a = tree.Find(group);
    QVERIFY(a);
    QStringList children;
    for (int i = 0; i < a->childCount(); ++i) {
        children << a->child(i)->text(QAccessible::Name);
    }
    QStringList hints;
    for (ColourSwatch* swatch : form().Controls().ColourImages()) {
        hints << swatch->toolTip();
    }
    QCOMPARE(children, hints);
    QVERIFY(!children.contains(a->text(QAccessible::Name)));

    QWidget* highlight = form().Controls().Find<SelectionHighlight>("ImageFrame");
    for (ColourSwatch* swatch : form().Controls().ColourImages()) {
        Click(swatch);
        QCOMPARE(highlight->pos(), swatch->pos() - QPoint(3, 3));
        QAccessibleInterface* under = a->childAt(swatch->mapToGlobal(swatch->rect().center()).x(),
                                                 swatch->mapToGlobal(swatch->rect().center()).y());
        QVERIFY(under);
        QCOMPARE(under->object(), swatch);
        // The highlight's frame, outside the swatch, is no child at all.
        const QPoint corner = highlight->mapToGlobal(QPoint(0, 0));
        QCOMPARE(a->childAt(corner.x(), corner.y()), nullptr);
    }
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
