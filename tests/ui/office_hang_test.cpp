// "Описание" while the office hangs, on a real X display with a real
// LibreOffice stopped by a signal, driven through the X server as a person
// would drive it: while the export waits, the pointer moved onto a link
// label must turn it blue on the screen, the busy cursor shows, and a click
// on "Рассчитать" made meanwhile must not land, then or afterwards. After
// the deadline the window is itself again.
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "actions/office_automation.h"
#include "protocol/build_settings.h"
#include "tests/actions/office_test_support.h"
#include "tests/ui/modal_box_watcher.h"
#include "ui/Unit1.h"
#include "ui/application.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

// Moves the X pointer, and clicks, through the X server's test extension.
bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool PointerTo(QWidget* widget) {
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    return Xdotool(
        {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())});
}

// Pixels of the widget's place on the screen, as the X server shows them.
QImage OnScreen(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

// Pixels of the hover's blue text (antialiased on the grey bar).
int BluePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.blue() > 180 && colour.red() < 110 && colour.green() < 110) {
                ++count;
            }
        }
    }
    return count;
}

// What happened on the screen while the export waited.
struct DuringTheWait {
    bool ran = false;          // the look happened before the export returned
    int blueBefore = -1;       // the label before the pointer came
    int blueAfter = -1;        // the label once the hover had drawn
    qint64 hoverDrawnMs = -1;  // from the pointer's move to the blue on screen
    bool busyCursor = false;
    bool clicked = false;
};

}  // namespace

class OfficeHangTest : public QObject {
    Q_OBJECT
  public:
    explicit OfficeHangTest(OfficeTestEnvironment& environment) : environment_(environment) {}

  private slots:
    void aHungOfficeLeavesTheWindowDrawingAndTakesNoClick();

  private:
    OfficeTestEnvironment& environment_;
};

void OfficeHangTest::aHungOfficeLeavesTheWindowDrawingAndTakesNoClick() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        QSKIP("xdotool is not installed");
    }
    const std::string pipe = environment_.NewPipe("hang");
    OfficeOptions options = environment_.Options(pipe);
    // Long enough for every look below; the test waits it out once.
    options.callDeadline = std::chrono::seconds(15);
    SharedState shared;
    ModalBoxWatcher boxes;
    TForm1 form(shared, Form1Environment{QStringLiteral("Framecalc"),
                                         kShopSettings,
                                         [] { return QStringLiteral(","); },
                                         {},
                                         MakeOfficeAutomation(options)});
    const Form1Controls& c = form.Controls();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(c.Find<QPushButton>("ButtonCalcFrame"), Qt::LeftButton);
    const QString price = c.EditPrice1->text();
    QVERIFY(!price.isEmpty());
    QTest::mouseClick(c.LabelDescription, Qt::LeftButton);  // starts the office
    QVERIFY2(shared.WordAutomation != nullptr, "the first export did not reach the office");
    const AutomationRef held = shared.WordAutomation;
    // The office's new document came up over the window (there is no
    // window manager here): the window comes back to the front.
    form.raise();
    QTest::qWait(500);
    // Another quote waits in the edits: should the click made during the
    // export land, the price changes.
    c.Find<LabeledEdit>("EditWidthFrame")->setText(QStringLiteral("900"));

    const auto office = ProcessesNaming("--accept=pipe,name=" + pipe + ";");
    QVERIFY(!office.empty());
    for (const pid_t pid : office) {
        ::kill(pid, SIGSTOP);
    }

    bool returned = false;
    DuringTheWait seen;
    QTimer::singleShot(500, &form, [&] {
        seen.busyCursor = QGuiApplication::overrideCursor() != nullptr &&
                          QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        seen.blueBefore = BluePixels(OnScreen(c.LabelKatalog));
        QElapsedTimer clock;
        clock.start();
        if (PointerTo(c.LabelKatalog)) {
            while (clock.elapsed() < 3000) {
                QTest::qWait(50);
                seen.blueAfter = BluePixels(OnScreen(c.LabelKatalog));
                if (seen.blueAfter > 0) {
                    seen.hoverDrawnMs = clock.elapsed();
                    break;
                }
            }
        }
        seen.clicked = PointerTo(c.Find<QPushButton>("ButtonCalcFrame")) &&
                       Xdotool({QStringLiteral("click"), "1"});
        QTest::qWait(500);
        seen.ran = !returned;
    });
    QElapsedTimer waited;
    waited.start();
    QTest::mouseClick(c.LabelDescription, Qt::LeftButton);
    returned = true;
    const qint64 exportMs = waited.elapsed();
    for (const pid_t pid : office) {
        ::kill(pid, SIGCONT);
    }
    std::printf("export against the stopped office: %lld ms; hover drawn after %lld ms\n",
                static_cast<long long>(exportMs), static_cast<long long>(seen.hoverDrawnMs));

    QVERIFY2(seen.ran, "nothing ran in the window while the export waited");
    QCOMPARE(seen.blueBefore, 0);
    QVERIFY2(seen.blueAfter > 0, "the hover drew no blue while the export waited");
    QVERIFY2(seen.hoverDrawnMs >= 0 && seen.hoverDrawnMs <= 1000,
             "the hover took more than a second to show");
    QVERIFY2(seen.busyCursor, "no busy cursor while the export waited");
    QVERIFY(seen.clicked);

    // The failed start is silent and keeps the earlier object, as ever.
    QCOMPARE(shared.WordAutomation, held);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QTest::qWait(2000);
    QCOMPARE(c.EditPrice1->text(), price);
    QVERIFY(boxes.boxes().empty());

    // The window takes clicks again.
    QVERIFY(PointerTo(c.Find<QPushButton>("ButtonCalcFrame")) &&
            Xdotool({QStringLiteral("click"), "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(c.EditPrice1->text() != price, 10000);
    QVERIFY2(environment_.Ready(), "the virtual display went away during the test");
}

int main(int argc, char** argv) {
    // The office and this window share the environment's virtual display,
    // where the screen's pixels can be read back.
    OfficeTestEnvironment environment;
    if (!environment.Ready()) {
        std::fprintf(stderr, "no virtual display\n");
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    GuardedApplication application(argc, argv);
    OfficeHangTest test(environment);
    return QTest::qExec(&test, argc, argv);
}

#include "office_hang_test.moc"
