// The calculator's start with the shop's settings file: the whole start as
// the program runs it (command line, settings, window, exit status), looked
// at from outside: the window and what it quotes, or the error box, its
// pixels on the screen, and the status after a person closes it.
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "actions/web_links.h"
#include "protocol/build_settings.h"
#include "protocol/shop_file.h"
#include "quote/quote.h"
#include "tests/ui/changed_forms.h"
#include "tests/ui/form_fixture.h"
#include "tests/ui/screen_pixels.h"
#include "ui/application.h"
#include "ui/calculator_start.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

// Decodes the file's Cyrillic literals. QString::fromLatin1 would turn each of their UTF-8 bytes
// into a character of its own, so it is kept for ASCII texts.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// The size is passed on because a string_view need not end in a zero byte.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The title test compares with this in two ways: the whole title must equal it when the contacts
// are the shop's own, and must only begin with it when they are placeholders.
const char kCaption[] = "Калькулятор багета, карманов и перекидных устройств";

// A shop's own contacts and name, and rates of every tab changed from the
// built-in.
const char kShopWithRates[] = R"([contacts]
site_base_url = "https://www.ramki-na-zakaz.ru"
site_display_name = "www.ramki-na-zakaz.ru"
order_mailbox = "zakaz@ramki-na-zakaz.ru"
consult_phone = "+7 (812) 555-01-02"
shop_name = "Рамки на заказ"

[prices]
markup = 1.3
[prices.frame]
plasticMouldingPerMetre = 135.5
orgalitPerSquareMetre = 520
[prices.pocket]
flatSheetPerSquareMetre = 1450
[prices.torn]
a4FramePrice = 149
)";

// The contacts a demonstration build carries, written out in a file.
QByteArray PlaceholderContacts() {
    // The four values go in with one arg() call, so a percent sign inside a value is not taken for
    // a place marker. They are put between the quotes unescaped, so a contact with a quote or a
    // backslash would break the TOML.
    return QStringLiteral(
               "[contacts]\nsite_base_url = \"%1\"\nsite_display_name = \"%2\"\n"
               "order_mailbox = \"%3\"\nconsult_phone = \"%4\"\n")
        .arg(Q(kPlaceholderShop.SiteBaseUrl), Q(kPlaceholderShop.SiteDisplayName),
             Q(kPlaceholderShop.OrderMailbox), Q(kPlaceholderShop.ConsultPhone))
        .toUtf8();
}

// Pixels are compared only under X11. On other platforms Run keeps its zero pixel figures, so
// every check of them has to stand behind this same condition.
bool OnRealScreen() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Notes every time a calculator window is shown.
class WindowShowSpy : public QObject {
  public:
    // Set once and never cleared, so each run needs a spy of its own.
    bool shown = false;

  protected:
    // Installed on the application, so it sees the Show event itself. A window that appears and
    // vanishes between two polls is still noted, which a look at the visible windows would miss.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<TForm1*>(watched) != nullptr) {
            shown = true;
        }
        // False lets the event travel on. True would swallow it and change the start under test.
        return false;
    }
};

// What one start looked like from outside. The defaults describe a run in which nothing was seen,
// and the status -1 is none that a test here expects.
struct Run {
    int status = -1;
    bool windowShown = false;
    bool stuck = false;
    QString title;  // the window's, as the window system has it
    bool boxSeen = false;
    QString boxTitle;
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    // This and the two counts below are filled only for a box on a real screen.
    double agreement = 0;  // of the box on the screen with its own painting
    int textDark = 0;
    int textLight = 0;
};

// Runs the calculator with `arguments` after the program's name, as the
// program does. Once the window is shown and active `drive` gets it, then
// the window is closed as a person closes it. An error box is looked at
// after it has been up for a second, then closed with Enter.
Run RunWith(const QStringList& arguments, const std::function<void(TForm1&)>& drive,
            std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>(),
            const WindowForms& forms = {}) {
    testing::FakeWord word;
    SharedState shared;
    Run run;
    WindowShowSpy spy;
    // The filter goes on the application because the window does not exist before RunCalculator
    // builds it.
    qApp->installEventFilter(&spy);
    QTimer poll;
    int boxUpFor = 0;
    int ticks = 0;
    // RunCalculator blocks until its window or box is closed, so everything a person would do has
    // to happen in this timer. It also fires inside the event loop of a modal box.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A guard only: nothing here takes this long unless the start hangs.
        if (++ticks > 1200) {
            // 1200 ticks of 50 ms are about 60 s. Closing the top-level windows is meant to let
            // RunCalculator return, and the tests check the stuck flag before anything else in the
            // run.
            poll.stop();
            run.stuck = true;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                w->close();
            }
            return;
        }
        // The box is looked for before the window, so a box standing over a shown window is
        // handled first.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The counter stands last in the condition, so only ticks with the box exposed count.
            // Counts 1 to 19 return, and the 20th goes on, about a second after the first
            // exposure.
            if (!box->windowHandle() || !box->windowHandle()->isExposed() || ++boxUpFor < 20) {
                return;
            }
            poll.stop();
            run.boxSeen = true;
            run.boxTitle = box->windowTitle();
            run.boxText = box->text();
            run.boxIcon = box->icon();
            if (OnRealScreen()) {
                const QPoint at = box->mapToGlobal(QPoint(0, 0));
                // Grabbing window 0 takes the pixels from the screen itself, with whatever covers
                // the box, while box->grab() paints the widget afresh. Their agreement tells
                // whether the box really reached the screen.
                const QImage shown =
                    QGuiApplication::primaryScreen()
                        ->grabWindow(0, at.x(), at.y(), box->width(), box->height())
                        .toImage();
                run.agreement = Agreement(shown, box->grab().toImage());
                // QMessageBox gives its text label this object name. The label's rectangle is
                // mapped into the box's coordinates because the grabbed picture starts at the
                // box's corner.
                if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                    const QRect text(label->mapTo(box, QPoint(0, 0)), label->size());
                    std::tie(run.textDark, run.textLight) = DarkAndLight(shown.copy(text));
                }
                // The tag is empty for a test without data rows. With one, the picture is named
                // for example box-aRefusedFileShowsTheErrorBoxAndNoWindow-negative-rate.png, so
                // rows do not overwrite each other's pictures.
                QString tag = QString::fromUtf8(QTest::currentDataTag());
                shown.save(QStringLiteral("box-%1%2.png")
                               .arg(QString::fromUtf8(QTest::currentTestFunction()),
                                    tag.isEmpty()
                                        ? QString()
                                        : QLatin1Char('-') +
                                              tag.replace(QLatin1Char(' '), QLatin1Char('-'))));
            }
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        // A form not yet exposed is passed over and looked at again on the next tick.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TForm1*>(w);
            if (form == nullptr || !form->isVisible() || !form->windowHandle() ||
                !form->windowHandle()->isExposed()) {
                continue;
            }
            // Stopped for good before the form is driven, so a form that is still open afterwards
            // is not driven a second time. The 60 s guard ends here too and does not cover what
            // follows.
            poll.stop();
            // Only a warning: the form is driven even if the window manager never activates it.
            if (!QTest::qWaitForWindowActive(form)) {
                qWarning("the window did not become active");
            }
            // Read from the QWindow while it still exists, before the form is closed.
            run.title = form->windowHandle()->title();
            drive(*form);
            form->close();
            return;
        }
    });
    poll.start(50);
    // The first entry stands for the program's name, as argv[0] does.
    QStringList all{QStringLiteral("framecalc")};
    all += arguments;
    // Returns only after the poll has closed the box or the window. The comma given here is the
    // one the quote test puts into its QuoteContext values, so that the texts on both sides can be
    // compared.
    run.status = RunCalculator(all, shared,
                               Form1Environment{QString::fromLatin1(kTitle), kShopSettings,
                                                [] { return QStringLiteral(","); }, opener,
                                                std::make_shared<testing::FakeAutomation>(word)},
                               forms);
    poll.stop();
    qApp->removeEventFilter(&spy);
    run.windowShown = spy.shown;
    return run;
}

// A settings file with `text` in a folder of its own.
struct SettingsFile {
    // Declared before the path, which is built from it. The folder is deleted with this object, so
    // the object has to outlive the run that reads the file.
    QTemporaryDir dir;
    QString path;
    explicit SettingsFile(const QByteArray& text)
        : path(dir.filePath(QStringLiteral("shop.toml"))) {
        QFile file(path);
        // A short write ends the whole test program, since a cut-off file would be refused for
        // another reason than the one its row is about. The QFile closes, and so flushes, when the
        // constructor ends.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
    }
};

struct TabAnswer {
    QString unitPrice;
    QString description;
};

}  // namespace

// The slots share no members: each builds its own files and runs a whole start, so they can run
// alone or in any order.
class CalculatorStartTest : public QObject {
    Q_OBJECT
  private slots:
    void theWindowQuotesWithTheNamedFile();
    void aRefusedFileShowsTheErrorBoxAndNoWindow_data();
    void aRefusedFileShowsTheErrorBoxAndNoWindow();
    void theTitleSaysSoWhileContactsArePlaceholders_data();
    void theTitleSaysSoWhileContactsArePlaceholders();
    void anUnknownArgumentIsRefused_data();
    void anUnknownArgumentIsRefused();
    void aSectionWithoutItsControlStopsTheStart();
};

// The engine is asked directly for the three default quotes, then the window is driven to make the
// same ones, and the texts of both are compared after the run.
void CalculatorStartTest::theWindowQuotesWithTheNamedFile() {
    const SettingsFile file{QByteArray(kShopWithRates)};
    const auto read = ReadShopFile(file.path.toStdString());
    QVERIFY(std::holds_alternative<ShopFile>(read));
    // A reference into the variant above, which must stay alive as long as it is used.
    const ShopFile& shop = std::get<ShopFile>(read);

    // What the engine gives for each tab's defaults with the file's shop,
    // and with the built-in one.
    const QuoteContext fileContext{",", shop.Shop()};
    const QuoteContext builtInContext{",", kShopSettings};
    // Frame, pocket, torn: the same order as the tabs clicked below, since the results are matched
    // by index.
    const QuoteOutcome expected[3] = {CalcFrame(FrameRequest{}, fileContext),
                                      CalcPocket(PocketRequest{}, fileContext),
                                      CalcTorn(TornRequest{}, fileContext)};
    const QuoteOutcome builtIn[3] = {CalcFrame(FrameRequest{}, builtInContext),
                                     CalcPocket(PocketRequest{}, builtInContext),
                                     CalcTorn(TornRequest{}, builtInContext)};

    // Filled while the window is open and checked after the run. A failing QVERIFY inside the
    // lambda would leave only the lambda, and the test would carry on.
    TabAnswer shown[3];
    std::string orderAddress;
    auto opener = std::make_shared<RecordingOpener>();
    const Run run = RunWith(
        {QStringLiteral("--shop"), file.path},
        [&](TForm1& form) {
            const Form1Controls& c = form.Controls();
            const std::pair<QWidget*, QPushButton*> tabs[3] = {
                {c.Find<QWidget>("TabSheet1"), c.Find<QPushButton>("ButtonCalcFrame")},
                {c.Find<QWidget>("TabSheet2"), c.Find<QPushButton>("ButtonCalcPocket")},
                {c.Find<QWidget>("TabSheet3"), c.Find<QPushButton>("ButtonCalcTorn")}};
            for (int i = 0; i < 3; ++i) {
                ShowTab(form, tabs[i].first);
                Click(tabs[i].second);
                // The tabs share one price field and one memo, so each answer is copied before the
                // next click replaces it.
                shown[i] = {c.EditPrice1->text(), c.MemoDescription->text()};
            }
            // Clicked after the loop, so the order follows the torn quote, the last one made.
            Click(c.LabelZakaz);
        },
        opener);

    QVERIFY(!run.stuck);
    QVERIFY(run.windowShown);
    QVERIFY(!run.boxSeen);
    QCOMPARE(run.status, 0);
    for (int i = 0; i < 3; ++i) {
        // std::get throws when the engine gave something other than a quote.
        const auto& want = std::get<QuoteResult>(expected[i]);
        // Without this difference the comparison below would also pass for a window that ignored
        // the file and quoted with the built-in rates.
        QVERIFY2(want.UnitPriceText != std::get<QuoteResult>(builtIn[i]).UnitPriceText,
                 "the file changes no price of this tab");
        QCOMPARE(shown[i].unitPrice, QString::fromStdString(want.UnitPriceText));
        QCOMPARE(shown[i].description, QString::fromStdString(want.DescriptionText));
        QVERIFY(shown[i].description.contains(QStringLiteral("www.ramki-na-zakaz.ru")));
        QVERIFY(shown[i].description.contains(QStringLiteral("+7 (812) 555-01-02")));
        // The name and the site must fill a line of their own, between CR LF pairs, and not merely
        // occur in the text.
        QVERIFY2(shown[i].description.contains(
                     QStringLiteral("\r\nРамки на заказ - www.ramki-na-zakaz.ru\r\n")),
                 qPrintable(shown[i].description));
    }
    // The order goes to the file's mailbox with the last quote's summary.
    QCOMPARE(opener->calls.size(), std::size_t{1});
    // Safe to index, because the size check above leaves the test on a mismatch. That single call
    // also shows that quoting opens no address by itself.
    QCOMPARE(opener->calls[0].address,
             OrderAddress(std::get<QuoteResult>(expected[2]).SummaryLine, shop.Shop()));
    // The comparison above uses OrderAddress for its expected side, so a wrong mailbox from that
    // function would pass it. The literal address here is independent of it.
    QVERIFY(opener->calls[0].address.starts_with("mailto:zakaz@ramki-na-zakaz.ru?"));
}

void CalculatorStartTest::aRefusedFileShowsTheErrorBoxAndNoWindow_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");  // 0: the fault has no line
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("pipe");       // a named pipe in the file's place
    QTest::addColumn<QString>("reason");  // what the box must say besides; may be empty
    const QByteArray contacts = R"([contacts]
site_base_url = "https://www.ramki-na-zakaz.ru"
site_display_name = "www.ramki-na-zakaz.ru"
order_mailbox = "zakaz@ramki-na-zakaz.ru"
consult_phone = "+7 (812) 555-01-02"
)";
    // With no line and no key the box has only to contain the path, a colon and a space.
    QTest::newRow("no such file") << false << QByteArray() << 0 << QString() << false << QString();
    QTest::newRow("negative rate") << true << contacts + "[prices]\nmarkup = -1.15\n"
                                   << 7 << "prices.markup" << false << QString();
    QTest::newRow("unknown key") << true << contacts + "[prices.frame]\nplasticPerMetre = 90\n"
                                 << 7 << "prices.frame.plasticPerMetre" << false << QString();
    // A key that is absent stands on no line, so the fault names only the file and the key.
    QTest::newRow("missing contact")
        << true
        << QByteArray(
               "[contacts]\nsite_base_url = \"https://www.ramki-na-zakaz.ru\"\n"
               "site_display_name = \"www.ramki-na-zakaz.ru\"\n"
               "consult_phone = \"+7 (812) 555-01-02\"\n")
        << 0 << "contacts.order_mailbox" << false << QString();
    QTest::newRow("too many digits")
        << true << contacts + "\n[prices.torn]\na4FramePrice = 132.00001\n"
        << 8 << "prices.torn.a4FramePrice" << false << QString();
    // Deeper than any setting: read by recursion, it would end the program.
    QByteArray header = contacts + "[prices";
    QByteArray dotted = contacts + "[prices.frame]\na";
    // Each pass adds one level to the header and two to the dotted key, 25000 and 50000 in all.
    for (int i = 0; i < 25000; ++i) {
        header += ".a";
        dotted += ".a.a";
    }
    // The expected key is only the beginning of the real one. The box is searched for it, so it
    // may show the long key shortened after these parts.
    QTest::newRow("a table header of 25000 levels")
        << true << header + "]\n"
        << 6 << "prices.a.a.a" << false << U("stands deeper");
    QTest::newRow("a dotted key of 50000 levels")
        << true << dotted + " = 1\n"
        << 7 << "prices.frame.a.a.a" << false << U("stands deeper");
#ifndef _WIN32
    // The file is marked as not existing so that no ordinary file is written, and the test makes
    // the pipe at the path itself.
    QTest::newRow("a named pipe") << false << QByteArray() << 0 << QString() << true
                                  << U("it is a named pipe, not a file");
#endif
}

void CalculatorStartTest::aRefusedFileShowsTheErrorBoxAndNoWindow() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, key);
    QFETCH(bool, pipe);
    QFETCH(QString, reason);
    // A fresh folder, so the path in it names nothing unless the test puts the pipe there.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.toml"));
    // Made only for rows with a file, and kept to the end of the test because its folder goes with
    // it.
    std::unique_ptr<SettingsFile> file;
    if (exists) {
        file = std::make_unique<SettingsFile>(text);
    }
    const QString at = exists ? file->path : path;
    // A start that waited on the pipe for a writer would wait for ever: one
    // comes after 20 s, too late for the box to be in time.
    std::atomic<bool> started{false};
    // Both flags are atomic because the writer thread and the main thread use them at the same
    // time.
    std::atomic<bool> unblocked{false};
    std::thread writer;
#ifndef _WIN32
    if (pipe) {
        // Made before the thread starts, so a failure here leaves the test with no thread running.
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        writer = std::thread([&] {
            // 400 waits of 50 ms are the 20 s. The loop ends sooner once a box is up or the run is
            // over.
            for (int i = 0; i < 400 && !started; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!started) {
                // Opening a pipe for writing with O_NONBLOCK fails at once when nobody has it open
                // for reading. A valid descriptor therefore proves that the start was waiting
                // there, and closing it gives that reader an end of file.
                const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    unblocked = true;
                    close(fd);
                }
            }
        });
    }
#endif

    QElapsedTimer clock;
    clock.start();
    // Stays empty until the first box appears, and later ticks do not change it.
    std::optional<qint64> boxAfter;
    QTimer boxWatch;
    // A timer of its own, every 10 ms, because the poll in RunWith touches a box only after about
    // a second. It also tells the writer that it is not needed.
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        if (!boxAfter && QApplication::activeModalWidget() != nullptr) {
            boxAfter = clock.elapsed();
            started = true;
        }
    });
    boxWatch.start(10);
    // The empty drive only matters if a window does appear: it is then closed, and the check of
    // windowShown fails instead of the run hanging.
    const Run run = RunWith({QStringLiteral("--shop"), at}, [](TForm1&) {});
    boxWatch.stop();
    // Set again for a run in which no box came, so that the join does not wait out the 20 s.
    started = true;
    if (writer.joinable()) {
        // Joined before the first check. A failing check returns, and destroying a thread that is
        // still joinable ends the program; the thread also holds references to these locals.
        writer.join();
    }
    if (pipe) {
        std::printf("the box over a named pipe came after %lld ms\n",
                    static_cast<long long>(boxAfter.value_or(-1)));
        QVERIFY2(!unblocked, "the start waited on the named pipe for a writer");
    }

    // Checked first, because after the guard has closed everything the other fields say little
    // about the start.
    QVERIFY(!run.stuck);
    QVERIFY2(!run.windowShown, "the window was shown with a refused file");
    QVERIFY2(run.boxSeen, "no error box");
    // A refused file ends with 4, which sets it apart from a refused argument (2) and a window
    // that could not be built (70).
    QCOMPARE(run.status, 4);
    QCOMPARE(run.boxTitle, QString::fromLatin1(kTitle));
    QCOMPARE(run.boxIcon, QMessageBox::Critical);
    QVERIFY(run.boxText.startsWith(U("Файл настроек магазина не прочитан:\n")));
    // PATH:LINE: KEY, the parts the fault has.
    QString where = at;
    // For the negative rate this gives the path followed by :7: prices.markup; for the missing
    // contact the path is followed directly by : contacts.order_mailbox.
    if (line > 0) {
        where += QStringLiteral(":%1").arg(line);
    }
    where += QStringLiteral(": ") + key;
    QVERIFY2(run.boxText.contains(where),
             qPrintable(run.boxText + QStringLiteral("\n!= ") + where));
    // Rows with an empty reason pass here, since every string contains the empty one.
    QVERIFY2(run.boxText.contains(reason), qPrintable(run.boxText));
    if (OnRealScreen()) {
        std::printf(
            "box on the screen: %.3f of its pixels as it draws them; text area %d dark, "
            "%d light pixels\n",
            run.agreement, run.textDark, run.textLight);
        // Room is left for a tenth of the pixels to differ between the screen and the fresh
        // painting.
        QVERIFY2(run.agreement > 0.9, "the screen does not show what the box draws");
        // The agreement alone would also be high for a box that painted no text in both pictures,
        // so the text area is checked for dark and light pixels separately.
        QVERIFY2(run.textDark > 20, "no glyphs where the message stands");
        QVERIFY2(run.textLight > run.textDark, "the message does not stand on a light ground");
    }
}

// The two rows hold both sides: a title that always or never carried the notice would fail one of
// them.
void CalculatorStartTest::theTitleSaysSoWhileContactsArePlaceholders_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("notice");
    QTest::newRow("placeholder contacts") << PlaceholderContacts() << true;
    QTest::newRow("the shop's contacts") << QByteArray(kShopWithRates) << false;
}

void CalculatorStartTest::theTitleSaysSoWhileContactsArePlaceholders() {
    QFETCH(QByteArray, text);
    QFETCH(bool, notice);
    const SettingsFile file{text};
    QString unitPrice;
    const Run run = RunWith({QStringLiteral("--shop"), file.path}, [&](TForm1& form) {
        Click(form.Controls().Find<QPushButton>("ButtonCalcFrame"));
        unitPrice = form.Controls().EditPrice1->text();
    });
    QVERIFY(!run.stuck);
    QCOMPARE(run.status, 0);
    if (notice) {
        // The notice must come in addition to the full caption, not in place of a part of it.
        QVERIFY2(run.title.startsWith(U(kCaption)) && run.title.size() > U(kCaption).size() &&
                     run.title.contains(U("демонстрационная версия")),
                 qPrintable(run.title));
    } else {
        QCOMPARE(run.title, U(kCaption));
    }
    // The notice hides no price.
    QVERIFY(!unitPrice.isEmpty());
}

void CalculatorStartTest::anUnknownArgumentIsRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");  // what the box must name
    // A mistyped --shop must not fall back to other prices unnoticed.
    QTest::newRow("mistyped option")
        << QStringList{QStringLiteral("--shp"), QStringLiteral("a.toml")} << QStringLiteral("shp");
    QTest::newRow("file without --shop")
        << QStringList{QStringLiteral("a.toml")} << QStringLiteral("a.toml");
}

void CalculatorStartTest::anUnknownArgumentIsRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const Run run = RunWith(arguments, [](TForm1&) {});
    QVERIFY(!run.stuck);
    QVERIFY(!run.windowShown);
    QVERIFY(run.boxSeen);
    QVERIFY2(run.boxText.contains(named), qPrintable(run.boxText));
    QVERIFY(run.boxText.contains(QStringLiteral("--shop")));  // the options are listed
    // Not 4: the refusal is about the command line, not about the settings file.
    QCOMPARE(run.status, 2);
}

// A section of a form the window has no control for: the start names it
// in the error box before any settings are read, and no window shows.
void CalculatorStartTest::aSectionWithoutItsControlStopsTheStart() {
    // Kept in a variable of its own so that the changed forms live through the whole run.
    const ChangedForms changed(FormChange::SectionWithoutPlace);
    // No arguments, so no settings file can be the cause of the box.
    const Run run = RunWith(
        {}, [](TForm1&) {}, std::make_shared<RecordingOpener>(), changed.Forms());

    QVERIFY(!run.stuck);
    QVERIFY2(!run.windowShown, "the window was shown without a section's control");
    QVERIFY2(run.boxSeen, "no error box");
    QCOMPARE(run.status, 70);
    QCOMPARE(run.boxTitle, QString::fromLatin1(kTitle));
    QCOMPARE(run.boxIcon, QMessageBox::Critical);
    // The whole text is compared, so a change in its wording or in the name of the section or tab
    // has to be made here too.
    QCOMPARE(run.boxText,
             U("Окно калькулятора не построено:\n"
               "вкладка «Рамки»: у раздела «CheckBoxFramePodves» нет элемента в окне: его места "
               "нет в таблице мест окна (ui/form_geometry.h)\n\n"
               "Описание вкладок и места элементов окна не совпадают. Это ошибка сборки "
               "программы: калькулятор не будет считать цены."));
    if (OnRealScreen()) {
        QVERIFY2(run.agreement > 0.9, "the screen does not show what the box draws");
        QVERIFY2(run.textDark > 20, "no glyphs where the message stands");
    }
}

// Written out instead of QTEST_MAIN so that the tests run under GuardedApplication. It is built
// first because widgets and the application-wide event filter need an application object. The exit
// status is what qExec returns, zero when no test failed.
int main(int argc, char** argv) {
    GuardedApplication application(argc, argv);
    CalculatorStartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "calculator_start_test.moc"
