// The number filter driven through the keyboard and the clipboard: every
// worked case, on a bare edit that carries the filter and on the window's
// eight number edits where the text fits the edit's limit.
#include <QtTest>

#include "tests/ui/form_fixture.h"
#include "ui/edit_filter.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

enum class Action { Type, Erase, PasteAt, PasteAll };

struct Case {
    const char* name;
    const char* before;
    Action action;
    int at;             // caret before the action (Type, Erase, PasteAt)
    const char* input;  // typed or pasted
    // Every text the edit held, one per change, in the order of the changes.
    QStringList changes;
    const char* finalText;
    int finalCaret;
};

const Case kCases[] = {
    {"letter at the end", "300", Action::Type, 3, "a", {"300a", "300"}, "300", 3},
    {"letter after the 3", "300", Action::Type, 1, "a", {"3a00", "300"}, "300", 1},
    {"zero before the 3", "300", Action::Type, 0, "0", {"0300", "300"}, "300", 0},
    {"erase the 3 of 300", "300", Action::Erase, 0, "", {"00", "0"}, "0", 0},
    {"erase the only digit", "5", Action::Erase, 0, "", {"", "0"}, "0", 0},
    {"7 after a lone 0", "0", Action::Type, 1, "7", {"07", "7"}, "7", 1},
    {"7 before a lone 0", "0", Action::Type, 0, "7", {"70"}, "70", 1},
    {"ab pasted between digits", "57", Action::PasteAt, 1, "ab", {"5ab7", "5b7", "57"}, "57", 2},
    {"12-34 over all", "300", Action::PasteAll, 0, "12-34", {"12-34", "1234"}, "1234", 4},
    {"1,5 over all", "300", Action::PasteAll, 0, "1,5", {"1,5", "15"}, "15", 2},
    {"a-1 over all", "300", Action::PasteAll, 0, "a-1", {"a-1", "-1", "1"}, "1", 1},
    {"abc over all", "300", Action::PasteAll, 0, "abc", {"abc", "b", "", "0"}, "0", 1},
    {"000 over all", "300", Action::PasteAll, 0, "000", {"000", "0"}, "0", 1},
    {"erase the 1 of 1005", "1005", Action::Erase, 0, "", {"005", "5"}, "5", 0},
};

void PutCaret(QLineEdit* edit, int position) {
    QTest::keyClick(edit, Qt::Key_Home);
    for (int i = 0; i < position; ++i) {
        QTest::keyClick(edit, Qt::Key_Right);
    }
}

void Perform(QLineEdit* edit, const Case& c) {
    edit->setFocus();
    switch (c.action) {
        case Action::Type:
            PutCaret(edit, c.at);
            QTest::keyClicks(edit, QString::fromUtf8(c.input));
            break;
        case Action::Erase:
            PutCaret(edit, c.at);
            QTest::keyClick(edit, Qt::Key_Delete);
            break;
        case Action::PasteAt:
            PutCaret(edit, c.at);
            Paste(edit, QString::fromUtf8(c.input));
            break;
        case Action::PasteAll:
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            Paste(edit, QString::fromUtf8(c.input));
            break;
    }
}

qsizetype LongestText(const Case& c) {
    qsizetype longest = QString::fromUtf8(c.before).size();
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
    void limitsRefuseTypingBeyondThem();
    void answerFieldsAreNotFiltered();
};

void EditFilterTest::workedCasesOnABareEdit_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
        QTest::newRow(kCases[i].name) << i;
    }
}

// The filter is connected after a recorder, so the recorder sees the
// changes in the order they happen.
void EditFilterTest::workedCasesOnABareEdit() {
    QFETCH(int, index);
    const Case& c = kCases[index];
    QWidget window;
    auto* edit = new QLineEdit(&window);
    edit->setText(QString::fromUtf8(c.before));
    QStringList seen;
    QObject::connect(edit, &QLineEdit::textChanged, [&seen](const QString& t) { seen << t; });
    QObject::connect(edit, &QLineEdit::textChanged, [edit] { ApplyEditFilter(*edit); });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    Perform(edit, c);

    QCOMPARE(seen, c.changes);
    QCOMPARE(edit->text(), QString::fromUtf8(c.finalText));
    QCOMPARE(edit->cursorPosition(), c.finalCaret);
    QVERIFY(!edit->hasSelectedText());
}

void EditFilterTest::workedCasesOnTheNumberEdits_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("edit");
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
        for (int e = 0; e < 8; ++e) {
            QTest::addRow("%s, edit %d", kCases[i].name, e) << i << e;
        }
    }
}

// Here the window's filter is connected first: a recorder connected after
// it hears the nested runs' changes first, which shows that each write ran
// the filter again before returning.
void EditFilterTest::workedCasesOnTheNumberEdits() {
    QFETCH(int, index);
    QFETCH(int, edit);
    const Case& c = kCases[index];
    FormFixture fixture;
    TForm1& form = *fixture.form;
    LabeledEdit* target = form.Controls().NumberEdits()[static_cast<size_t>(edit)];
    if (LongestText(c) > target->maxLength()) {
        QSKIP("the text does not fit this edit's limit");
    }
    QWidget* sheet = target->parentWidget();
    while (sheet && sheet != form.Controls().TabSheet1 && sheet != form.Controls().TabSheet2 &&
           sheet != form.Controls().TabSheet3) {
        sheet = sheet->parentWidget();
    }
    ShowTab(form, sheet);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TypeOver(target, QString::fromUtf8(c.before));
    QCOMPARE(target->text(), QString::fromUtf8(c.before));

    QStringList heard;
    connect(target, &QLineEdit::textChanged, this, [&heard](const QString& t) { heard << t; });
    Perform(target, c);

    QStringList nested = c.changes;
    std::reverse(nested.begin(), nested.end());
    QCOMPARE(heard, nested);
    QCOMPARE(target->text(), QString::fromUtf8(c.finalText));
    QCOMPARE(target->cursorPosition(), c.finalCaret);
}

void EditFilterTest::firstPassLeavesACharacterMovedBackForTheNextPass_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("removed");
    QTest::newRow("5ab7") << "5ab7"
                          << "5b7" << 1;
    QTest::newRow("abc") << "abc"
                         << "b" << 2;
    QTest::newRow("000") << "000"
                         << "0" << 2;
    QTest::newRow("005") << "005"
                         << "5" << 2;
    QTest::newRow("a-1") << "a-1"
                         << "-1" << 1;
    QTest::newRow("empty") << ""
                           << "" << 0;
    QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("1٣") << "1" << 1;
}

void EditFilterTest::firstPassLeavesACharacterMovedBackForTheNextPass() {
    QFETCH(QString, text);
    QFETCH(QString, left);
    QFETCH(int, removed);
    const FilterPass pass = RunFilterPass(text.toStdU16String());
    QCOMPARE(QString::fromStdU16String(pass.text), left);
    QCOMPARE(pass.removed, removed);
}

void EditFilterTest::limitsRefuseTypingBeyondThem() {
    FormFixture fixture;
    TForm1& form = *fixture.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TypeOver(form.Controls().EditWidthFrame, QStringLiteral("123456"));
    QCOMPARE(form.Controls().EditWidthFrame->text(), QStringLiteral("1234"));
    TypeOver(form.Controls().EditMassFrame, QStringLiteral("98765"));
    QCOMPARE(form.Controls().EditMassFrame->text(), QStringLiteral("987"));
    ShowTab(form, form.Controls().TabSheet3);
    TypeOver(form.Controls().EditMassTornFrame, QStringLiteral("515"));
    QCOMPARE(form.Controls().EditMassTornFrame->text(), QStringLiteral("51"));
}

void EditFilterTest::answerFieldsAreNotFiltered() {
    FormFixture fixture;
    TForm1& form = *fixture.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Click(form.Controls().ButtonCalcFrame);
    // A weight with a decimal comma stays as the quote wrote it.
    QCOMPARE(form.Controls().EditVes->text(), QStringLiteral("0,17"));
}

QTEST_MAIN(EditFilterTest)
#include "edit_filter_test.moc"
