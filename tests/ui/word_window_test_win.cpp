// "Описание" in the window on Windows, through real COM late binding: a
// stand-in for Word's automation server is registered under the program id
// "Word.Application" and writes down every call that reaches it.
#include <windows.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "actions/automation.h"
#include "protocol/build_settings.h"
#include "quote/quote.h"
#include "tests/actions/windows_test_support.h"
#include "tests/actions/word_stand_in_win.h"
#include "tests/ui/form_fixture.h"
#include "tests/ui/modal_box_watcher.h"
#include "ui/Unit1.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

// The export's text as the stand-in writes it down.
QString Escaped(const std::string& text) {
    // One pass over the characters, so the backslashes added here are not escaped again. CR LF
    // becomes the four visible characters \r\n, which keeps a text of many lines on one line of
    // the log.
    QString out;
    for (const QChar c : QString::fromStdString(text)) {
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\r");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

// The number after `prefix` in a line of the log ("app3 create" -> 3), or
// -1 when there is none.
int Number(const QString& line, const QString& prefix) {
    // The search is case sensitive, which matters for the document numbers: in "app3 Documents.Add
    // -> doc7" the prefix "doc" skips "Documents" and finds 7.
    const int at = line.indexOf(prefix);
    if (at < 0) {
        return -1;
    }
    // Walks over the digits only, so whatever follows the number does not spoil the conversion.
    int end = at + static_cast<int>(prefix.size());
    while (end < line.size() && line[end].isDigit()) {
        ++end;
    }
    bool ok = false;
    const int number = line.mid(at + prefix.size(), end - at - prefix.size()).toInt(&ok);
    // With no digits after the prefix the cut-out part is empty, the conversion fails and the
    // result is -1 too.
    return ok ? number : -1;
}

}  // namespace

// init and cleanup run around every test, so each one gets a fresh registration, shared state and
// window.
class WordWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void everyClickMakesAnApplicationWithOneDocumentHoldingTheText();
    void aServerThatRefusesTheTypingBringsTheErrorBox();
    void noServerRegisteredStaysSilent();

  private:
    void Register();
    void Unregister();
    QStringList Log() const;

    // Declared first and so destroyed last, after the members that may still hold automation
    // objects.
    ComponentObjectSupport com_;
    QTemporaryDir folder_;
    QString log_;
    std::unique_ptr<SharedState> shared_;
    // Refers to *shared_, so it has to go before shared_ does.
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<ModalBoxWatcher> boxes_;
};

void WordWindowTest::Register() {
    const std::wstring clsid = FRAMECALC_WORD_STAND_IN_CLSID;
    // Adjacent literals join into one wide string, so the macro must expand to a string literal.
    const std::wstring server = ExeDirectory() + L"" FRAMECALC_WORD_STAND_IN;
    QVERIFY(::GetFileAttributesW(server.c_str()) != INVALID_FILE_ATTRIBUTES);
    // COM resolves the program id in two steps: the name gives the class id, and the class id's
    // InprocServer32 key gives the library to load. Both entries are needed. The "Apartment" model
    // lets a single-threaded apartment create the object directly, without a proxy.
    QVERIFY(SetClassesValue(L"Word.Application\\CLSID", nullptr, clsid));
    QVERIFY(SetClassesValue(L"CLSID\\" + clsid + L"\\InprocServer32", nullptr, server));
    QVERIFY(
        SetClassesValue(L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"));
}

// The results are ignored, so a second call finds nothing to delete and does no harm: one test
// unregisters early and cleanup then does it again.
void WordWindowTest::Unregister() {
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Word.Application");
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\" FRAMECALC_WORD_STAND_IN_CLSID);
}

QStringList WordWindowTest::Log() const {
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly)) {
        // A log that was never written counts as no calls, which the test without a server relies
        // on.
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void WordWindowTest::init() {
    QVERIFY(folder_.isValid());
    // Every test function writes a log named after itself. The failure variable is removed as
    // well, because a refusal set by one test would otherwise last into the next in this same
    // process.
    log_ = folder_.filePath(QStringLiteral("word-%1.log").arg(QTest::currentTestFunction()));
    ::SetEnvironmentVariableW(kWordStandInLog, reinterpret_cast<const wchar_t*>(log_.utf16()));
    ::SetEnvironmentVariableW(kWordStandInFail, nullptr);
    Register();
    shared_ = std::make_unique<SharedState>();
    boxes_ = std::make_unique<ModalBoxWatcher>();
    // The system's own automation, as the program has it.
    form_ = std::make_unique<TForm1>(
        *shared_, Form1Environment{QString::fromLatin1(kTitle), kShopSettings,
                                   [] { return QStringLiteral(","); },
                                   std::make_shared<RecordingOpener>(), MakeSystemAutomation()});
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WordWindowTest::cleanup() {
    // The window goes first because it refers to the shared state. A test may already have reset
    // both, and then these calls do nothing.
    form_.reset();
    shared_.reset();  // releases the last application, as the program does at exit
    boxes_.reset();
    Unregister();
}

void WordWindowTest::everyClickMakesAnApplicationWithOneDocumentHoldingTheText() {
    Click(form_->Controls().Find<QPushButton>("ButtonCalcFrame"));
    const std::string answer =
        std::get<QuoteResult>(CalcFrame(FrameRequest{}, {",", kShopSettings})).DescriptionText;
    QVERIFY(answer.find("\r\n") != std::string::npos);
    for (int click = 0; click < 3; ++click) {
        Click(form_->Controls().LabelDescription);
    }
    QVERIFY(boxes_->boxes().empty());
    QVERIFY(shared_->WordAutomation != nullptr);
    // The program ends: the window goes, then the shared state.
    form_.reset();
    shared_.reset();

    const QStringList log = Log();
    QVERIFY(!log.isEmpty());
    const int first = Number(log[0], QStringLiteral("app"));
    const int firstDocument = Number(log.value(3), QStringLiteral("doc"));
    QStringList expected;
    for (int n = 0; n < 3; ++n) {
        const QString app = QStringLiteral("app%1").arg(first + n);
        const QString document = QStringLiteral("doc%1").arg(firstDocument + n);
        expected << app + QStringLiteral(" create");
        // The object of the click before goes once the next one is made.
        if (n > 0) {
            expected << QStringLiteral("app%1 release").arg(first + n - 1);
        }
        expected << app + QStringLiteral(" put Visible=true")
                 << app + QStringLiteral(" get Documents")
                 << app + QStringLiteral(" Documents.Add -> ") + document
                 << app + QStringLiteral(" get Selection")
                 << app + QStringLiteral(" Selection.TypeText ") + document +
                        QStringLiteral(" \"") + Escaped(answer) + QStringLiteral("\"");
    }
    // The last one goes when the program ends; none is asked to quit.
    expected << QStringLiteral("app%1 release").arg(first + 2);
    QCOMPARE(log, expected);
}

void WordWindowTest::aServerThatRefusesTheTypingBringsTheErrorBox() {
    ::SetEnvironmentVariableW(kWordStandInFail, L"TypeText");
    ShowTab(*form_, form_->Controls().Find<QWidget>("TabSheet2"));
    Click(form_->Controls().Find<QPushButton>("ButtonCalcPocket"));
    Click(form_->Controls().LabelDescription);

    QCOMPARE(boxes_->boxes().size(), std::size_t{1});
    const RecordedBox& box = boxes_->boxes()[0];
    QCOMPARE(box.title, QString::fromLatin1(kTitle));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.contains(QStringLiteral("TypeText ") +
                               QString::fromWCharArray(kWordStandInRefusal)),
             qPrintable(box.text));
    // The document was made and stays held; nothing was typed into it.
    const QStringList log = Log();
    QCOMPARE(log.size(), 6);
    const QString app = QStringLiteral("app%1").arg(Number(log[0], QStringLiteral("app")));
    QCOMPARE(log[0], app + QStringLiteral(" create"));
    QCOMPARE(log[1], app + QStringLiteral(" put Visible=true"));
    QVERIFY(log[3].startsWith(app + QStringLiteral(" Documents.Add -> doc")));
    QCOMPARE(log[5], app + QStringLiteral(" refused TypeText"));
    QVERIFY(shared_->WordAutomation != nullptr);
    // The window calculates on.
    ShowTab(*form_, form_->Controls().Find<QWidget>("TabSheet3"));
    Click(form_->Controls().Find<QPushButton>("ButtonCalcTorn"));
    QCOMPARE(form_->Controls().EditPrice1->text(), QStringLiteral("1380"));
}

void WordWindowTest::noServerRegisteredStaysSilent() {
    Unregister();
    Click(form_->Controls().Find<QPushButton>("ButtonCalcFrame"));
    Click(form_->Controls().LabelDescription);
    QVERIFY(boxes_->boxes().empty());
    QVERIFY(shared_->WordAutomation == nullptr);
    QVERIFY(Log().isEmpty());
    // And the window goes on.
    ShowTab(*form_, form_->Controls().Find<QWidget>("TabSheet3"));
    Click(form_->Controls().Find<QPushButton>("ButtonCalcTorn"));
    QCOMPARE(form_->Controls().EditPrice1->text(), QStringLiteral("1380"));
}

QTEST_MAIN(WordWindowTest)
#include "word_window_test_win.moc"
