// The number filter driven through the keyboard and the clipboard: every
// worked case, on a bare edit that carries the filter and on the window's
// eight number edits where the text fits the edit's limit.
//
// The worked cases are tests/data/edit_filter_cases.jsonl, which the engine
// test (tests/form/edit_filter_test.cpp, where its keys are described in
// full) and the browser's test read too: one JSON object a line with name,
// before, action ("type", "delete", "pasteAt", "pasteAll" or "eraseAll"),
// caret, input, afterText and afterCaret (right after the action),
// firstPassText and firstPassRemoved, changes (every text the edit held, in
// the order of the writes) and finalText and finalCaret. Carets count UTF-16
// code units.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalBlocker>
#include <QtTest>
#include <vector>

#include "tests/ui/form_fixture.h"
#include "ui/edit_filter.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

struct Case {
    QString name;
    QString before;
    QString action;  // type, delete, pasteAt, pasteAll or eraseAll
    int caret = 0;   // before the action (type, delete, pasteAt)
    QString input;   // typed or pasted
    QString afterText;
    int afterCaret = 0;
    QString firstPassText;
    int firstPassRemoved = 0;
    // Every text the edit held, one per change, in the order of the changes.
    QStringList changes;
    QString finalText;
    int finalCaret = 0;
};

struct CaseFile {
    std::vector<Case> cases;
    QString error;  // why there are none
};

CaseFile ReadCases() {
    CaseFile read;
    QFile file(QStringLiteral(FRAMECALC_EDIT_FILTER_CASES));
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return read;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty()) {
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        if (!document.isObject()) {
            read.cases.clear();
            read.error = QStringLiteral("%1:%2: %3")
                             .arg(file.fileName())
                             .arg(lineNumber)
                             .arg(parseError.errorString());
            return read;
        }
        const QJsonObject o = document.object();
        for (const char* key :
             {"name", "before", "action", "caret", "input", "afterText", "afterCaret",
              "firstPassText", "firstPassRemoved", "changes", "finalText", "finalCaret"}) {
            if (!o.contains(QLatin1String(key))) {
                read.cases.clear();
                read.error =
                    QStringLiteral("%1:%2: no %3").arg(file.fileName()).arg(lineNumber).arg(key);
                return read;
            }
        }
        Case c;
        c.name = o[u"name"].toString();
        c.before = o[u"before"].toString();
        c.action = o[u"action"].toString();
        c.caret = o[u"caret"].toInt();
        c.input = o[u"input"].toString();
        c.afterText = o[u"afterText"].toString();
        c.afterCaret = o[u"afterCaret"].toInt();
        c.firstPassText = o[u"firstPassText"].toString();
        c.firstPassRemoved = o[u"firstPassRemoved"].toInt();
        for (const QJsonValue& text : o[u"changes"].toArray()) {
            c.changes << text.toString();
        }
        c.finalText = o[u"finalText"].toString();
        c.finalCaret = o[u"finalCaret"].toInt();
        read.cases.push_back(std::move(c));
    }
    if (read.cases.empty()) {
        read.error = file.fileName() + QStringLiteral(" holds no case");
    }
    return read;
}

const CaseFile& Cases() {
    static const CaseFile read = ReadCases();
    return read;
}

void PutCaret(QLineEdit* edit, int position) {
    QTest::keyClick(edit, Qt::Key_Home);
    for (int i = 0; i < position; ++i) {
        QTest::keyClick(edit, Qt::Key_Right);
    }
}

bool Perform(QLineEdit* edit, const Case& c) {
    edit->setFocus();
    if (c.action == u"type") {
        PutCaret(edit, c.caret);
        QTest::keyClicks(edit, c.input);
    } else if (c.action == u"delete") {
        PutCaret(edit, c.caret);
        QTest::keyClick(edit, Qt::Key_Delete);
    } else if (c.action == u"pasteAt") {
        PutCaret(edit, c.caret);
        Paste(edit, c.input);
    } else if (c.action == u"pasteAll") {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        Paste(edit, c.input);
    } else if (c.action == u"eraseAll") {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        return false;
    }
    return true;
}

qsizetype LongestText(const Case& c) {
    qsizetype longest = c.before.size();
    for (const QString& text : c.changes) {
        longest = qMax(longest, text.size());
    }
    return longest;
}

}  // namespace

class EditFilterTest : public QObject {
    Q_OBJECT
  private slots:
    void workedCasesOnABareEdit_data();
    void workedCasesOnABareEdit();
    void workedCasesOnTheNumberEdits_data();
    void workedCasesOnTheNumberEdits();
    void firstPassLeavesACharacterMovedBackForTheNextPass_data();
    void firstPassLeavesACharacterMovedBackForTheNextPass();
    void filterEditLeavesWhatTheHandlerLeaves_data();
    void filterEditLeavesWhatTheHandlerLeaves();
    void filterEditLeavesWhatTheHandlerLeavesOnEveryShortText();
    void limitsRefuseTypingBeyondThem();
    void emptiedEditTakesTheNumberTypedNext_data();
    void emptiedEditTakesTheNumberTypedNext();
    void answerFieldsAreNotFiltered();
};

void EditFilterTest::workedCasesOnABareEdit_data() {
    QTest::addColumn<int>("index");
    const CaseFile& file = Cases();
    QVERIFY2(!file.cases.empty(), qPrintable(file.error));
    for (int i = 0; i < static_cast<int>(file.cases.size()); ++i) {
        QTest::newRow(qPrintable(file.cases[i].name)) << i;
    }
}

// The filter is connected after a recorder, so the recorder sees the
// changes in the order they happen.
void EditFilterTest::workedCasesOnABareEdit() {
    QFETCH(int, index);
    const Case& c = Cases().cases[static_cast<size_t>(index)];
    QWidget window;
    auto* edit = new QLineEdit(&window);
    edit->setText(c.before);
    QStringList seen;
    int caretAtFirstChange = -1;
    QObject::connect(edit, &QLineEdit::textChanged,
                     [&seen, &caretAtFirstChange, edit](const QString& t) {
                         if (seen.isEmpty()) {
                             caretAtFirstChange = edit->cursorPosition();
                         }
                         seen << t;
                     });
    QObject::connect(edit, &QLineEdit::textChanged, [edit] { ApplyEditFilter(*edit); });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QVERIFY2(Perform(edit, c), qPrintable(QStringLiteral("unknown action ") + c.action));

    QCOMPARE(seen, c.changes);
    QCOMPARE(edit->text(), c.finalText);
    QCOMPARE(edit->cursorPosition(), c.finalCaret);
    QVERIFY(!edit->hasSelectedText());
    // The state the filter first ran on, which the other runners start from.
    QCOMPARE(seen.value(0), c.afterText);
    QCOMPARE(caretAtFirstChange, c.afterCaret);
}

void EditFilterTest::workedCasesOnTheNumberEdits_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("edit");
    const CaseFile& file = Cases();
    QVERIFY2(!file.cases.empty(), qPrintable(file.error));
    for (int i = 0; i < static_cast<int>(file.cases.size()); ++i) {
        for (int e = 0; e < 8; ++e) {
            QTest::addRow("%s, edit %d", qPrintable(file.cases[i].name), e) << i << e;
        }
    }
}

// Here the window's filter is connected first: a recorder connected after
// it hears the nested runs' changes first, which shows that each write ran
// the filter again before returning.
void EditFilterTest::workedCasesOnTheNumberEdits() {
    QFETCH(int, index);
    QFETCH(int, edit);
    const Case& c = Cases().cases[static_cast<size_t>(index)];
    FormFixture fixture;
    TForm1& form = *fixture.form;
    LabeledEdit* target = form.Controls().NumberEdits()[static_cast<size_t>(edit)];
    if (LongestText(c) > target->maxLength()) {
        QSKIP("the text does not fit this edit's limit");
    }
    ShowTab(form, TabHolding(form, target).first);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TypeOver(target, c.before);
    QCOMPARE(target->text(), c.before);

    QStringList heard;
    connect(target, &QLineEdit::textChanged, this, [&heard](const QString& t) { heard << t; });
    QVERIFY2(Perform(target, c), qPrintable(QStringLiteral("unknown action ") + c.action));

    QStringList nested = c.changes;
    std::reverse(nested.begin(), nested.end());
    QCOMPARE(heard, nested);
    QCOMPARE(target->text(), c.finalText);
    QCOMPARE(target->cursorPosition(), c.finalCaret);
}

// The first pass of each worked case; among them 5ab7 leaves 5b7, abc
// leaves b, a-1 leaves -1, and an Arabic-Indic digit is not a digit.
void EditFilterTest::firstPassLeavesACharacterMovedBackForTheNextPass_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("removed");
    const CaseFile& file = Cases();
    QVERIFY2(!file.cases.empty(), qPrintable(file.error));
    for (const Case& c : file.cases) {
        QTest::newRow(qPrintable(c.name)) << c.afterText << c.firstPassText << c.firstPassRemoved;
    }
}

void EditFilterTest::firstPassLeavesACharacterMovedBackForTheNextPass() {
    QFETCH(QString, text);
    QFETCH(QString, left);
    QFETCH(int, removed);
    const FilterPass pass = RunFilterPass(text.toStdU16String());
    QCOMPARE(QString::fromStdU16String(pass.text), left);
    QCOMPARE(pass.removed, removed);
}

namespace {

// The handler run on an edit whose text has just become `text` with the
// caret at `caret`, nested runs included, as the edit's textChanged would
// run it.
void RunHandler(QLineEdit& edit, const QString& text, int caret) {
    {
        const QSignalBlocker quiet(&edit);
        edit.setText(text);
    }
    edit.setCursorPosition(caret);
    ApplyEditFilter(edit);
}

}  // namespace

void EditFilterTest::filterEditLeavesWhatTheHandlerLeaves_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    const CaseFile& file = Cases();
    QVERIFY2(!file.cases.empty(), qPrintable(file.error));
    for (const Case& c : file.cases) {
        QTest::newRow(qPrintable(c.name)) << c.afterText << c.afterCaret;
    }
    const QString face = QString::fromUtf16(u"\U0001F600");  // two code units
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("everything removed, caret 0") << QStringLiteral("a-b,c") << 0;
    QTest::newRow("non-BMP between digits")
        << QStringLiteral("1") + face + QStringLiteral("2") << 3;
    QTest::newRow("non-BMP alone") << face << 2;
    QTest::newRow("1,000 non-digits") << QString(1000, QLatin1Char('x')) << 1000;
    QTest::newRow("1,000 non-digits, then 7")
        << QString(1000, QLatin1Char('x')) + QChar(u'7') << 500;
}

// FilterEdit, which the browser's fields run, leaves the text and caret
// that the window's handler leaves.
void EditFilterTest::filterEditLeavesWhatTheHandlerLeaves() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QLineEdit edit;
    QObject::connect(&edit, &QLineEdit::textChanged, [&edit] { ApplyEditFilter(edit); });
    RunHandler(edit, text, caret);
    const FilteredEdit filtered = FilterEdit(text.toStdU16String(), caret);
    QCOMPARE(edit.text(), QString::fromStdU16String(filtered.text));
    QCOMPARE(edit.cursorPosition(), filtered.caret);
}

// Every text of up to five units from "0", "7" and "a", with every caret.
void EditFilterTest::filterEditLeavesWhatTheHandlerLeavesOnEveryShortText() {
    QLineEdit edit;
    QObject::connect(&edit, &QLineEdit::textChanged, [&edit] { ApplyEditFilter(edit); });
    const QString alphabet = QStringLiteral("07a");
    int compared = 0;
    for (int length = 0; length <= 5; ++length) {
        int count = 1;
        for (int i = 0; i < length; ++i) {
            count *= static_cast<int>(alphabet.size());
        }
        for (int number = 0; number < count; ++number) {
            QString text;
            for (int i = 0, rest = number; i < length; ++i, rest /= 3) {
                text += alphabet.at(rest % 3);
            }
            for (int caret = 0; caret <= length; ++caret) {
                RunHandler(edit, text, caret);
                const FilteredEdit filtered = FilterEdit(text.toStdU16String(), caret);
                QVERIFY2(edit.text() == QString::fromStdU16String(filtered.text) &&
                             edit.cursorPosition() == filtered.caret,
                         qPrintable(QStringLiteral("\"%1\", caret %2: the handler leaves \"%3\", "
                                                   "%4; FilterEdit \"%5\", %6")
                                        .arg(text)
                                        .arg(caret)
                                        .arg(edit.text())
                                        .arg(edit.cursorPosition())
                                        .arg(QString::fromStdU16String(filtered.text))
                                        .arg(filtered.caret)));
                ++compared;
            }
        }
    }
    QCOMPARE(compared, 1 + 3 * 2 + 9 * 3 + 27 * 4 + 81 * 5 + 243 * 6);
}

void EditFilterTest::limitsRefuseTypingBeyondThem() {
    FormFixture fixture;
    TForm1& form = *fixture.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TypeOver(form.Controls().Find<LabeledEdit>("EditWidthFrame"), QStringLiteral("123456"));
    QCOMPARE(form.Controls().Find<LabeledEdit>("EditWidthFrame")->text(), QStringLiteral("1234"));
    TypeOver(form.Controls().Find<LabeledEdit>("EditMassFrame"), QStringLiteral("98765"));
    QCOMPARE(form.Controls().Find<LabeledEdit>("EditMassFrame")->text(), QStringLiteral("987"));
    ShowTab(form, form.Controls().Find<QWidget>("TabSheet3"));
    TypeOver(form.Controls().Find<LabeledEdit>("EditMassTornFrame"), QStringLiteral("515"));
    QCOMPARE(form.Controls().Find<LabeledEdit>("EditMassTornFrame")->text(), QStringLiteral("51"));
}

void EditFilterTest::emptiedEditTakesTheNumberTypedNext_data() {
    QTest::addColumn<int>("edit");  // in the order of NumberEdits()
    QTest::addColumn<QString>("emptying");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("summaryHolds");
    struct Field {
        int edit;
        const char* name;
        const char* typed;
        const char* summaryHolds;
    };
    // The flip system's frames: "120" would not fit its two digits.
    const Field fields[] = {
        {0, "frame width", "600", "(600х200мм"},
        {2, "frame quantity", "25", " - 25 шт."},
        {3, "pocket width", "600", "(600х200мм"},
        {5, "pocket quantity", "25", " - 25 шт."},
        {6, "flip system frames", "12", " на 12 рамок"},
        {7, "flip system quantity", "25", " - 25 шт."},
    };
    for (const Field& f : fields) {
        for (const char* emptying : {"Backspace", "Delete", "cut", "abc pasted"}) {
            QTest::addRow("%s, %s", f.name, emptying)
                << f.edit << QString::fromLatin1(emptying) << QString::fromLatin1(f.typed)
                << QString::fromUtf8(f.summaryHolds);
        }
    }
}

// The whole text selected and removed, then a number typed: the edit holds
// that number and the order quotes it, not the number with the filter's
// "0" behind it.
void EditFilterTest::emptiedEditTakesTheNumberTypedNext() {
    QFETCH(int, edit);
    QFETCH(QString, emptying);
    QFETCH(QString, typed);
    QFETCH(QString, summaryHolds);
    FormFixture fixture;
    TForm1& form = *fixture.form;
    const Form1Controls& controls = form.Controls();
    LabeledEdit* target = controls.NumberEdits()[static_cast<size_t>(edit)];
    const auto [sheet, tab] = TabHolding(form, target);
    QVERIFY(sheet != nullptr);
    QPushButton* calculate = controls.Find<QPushButton>(tab->buttonName);
    ShowTab(form, sheet);
    QVERIFY(QTest::qWaitForWindowActive(&form));

    target->setFocus();
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    if (emptying == u"Backspace") {
        QTest::keyClick(target, Qt::Key_Backspace);
    } else if (emptying == u"Delete") {
        QTest::keyClick(target, Qt::Key_Delete);
    } else if (emptying == u"cut") {
        QTest::keyClick(target, Qt::Key_X, Qt::ControlModifier);
    } else {
        Paste(target, QStringLiteral("abc"));
    }
    QCOMPARE(target->text(), QStringLiteral("0"));
    QTest::keyClicks(target, typed);
    Click(calculate);

    const QString summary = QString::fromStdString(fixture.shared.OrderSummary);
    QVERIFY2(summary.contains(summaryHolds),
             qPrintable(QStringLiteral("the edit holds \"%1\", the order says \"%2\"")
                            .arg(target->text(), summary)));
    QCOMPARE(target->text(), typed);
    QVERIFY(fixture.boxes.boxes().empty());
}

void EditFilterTest::answerFieldsAreNotFiltered() {
    FormFixture fixture;
    TForm1& form = *fixture.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Click(form.Controls().Find<QPushButton>("ButtonCalcFrame"));
    // A weight with a decimal comma stays as the quote wrote it.
    QCOMPARE(form.Controls().EditVes->text(), QStringLiteral("0,17"));
}

QTEST_MAIN(EditFilterTest)
#include "edit_filter_test.moc"
