// The application object: its title, and the standard error box for an
// exception that escapes a handler, after which the program goes on.
#include <QPushButton>
#include <QtTest>
#include <stdexcept>

#include "tests/ui/modal_box_watcher.h"
#include "ui/application.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

// A control whose click handling fails the way the typing step of the
// export can.
class FailingButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    // Counts the presses that reached the widget. It goes up before the throw, so it is right even
    // though the handler never finishes.
    int presses = 0;

  protected:
    // The base class is not called, so the button never goes down and emits no clicked signal. The
    // exception leaves from inside event delivery, where no code of the test could catch it.
    void mousePressEvent(QMouseEvent*) override {
        ++presses;
        throw std::runtime_error("Ошибка при вводе текста");
    }
};

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT
  private slots:
    void titleFromProgramFile_data();
    void titleFromProgramFile();
    void titleOfThisProgram();
    void exceptionInAnEventHandlerShowsTheErrorBox();
    void exceptionInAGuardedHandlerShowsTheErrorBox();
    void errorBoxButtonHasNoIcon();
};

void ApplicationTest::titleFromProgramFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/framecalc"
                           << "Framecalc";
    QTest::newRow("capitals and extension") << "C:/Programs/FRAMECALC.EXE"
                                            << "Framecalc";
    // Tells a cut at the first dot from a cut at the last: frame.calc.bin gives Frame, not
    // Frame.calc.
    QTest::newRow("up to the first dot") << "/opt/frame.calc.bin"
                                         << "Frame";
    QTest::newRow("mixed case") << "/opt/FrameCalc"
                                << "Framecalc";
    // Lowering the tail and keeping the capital must work beyond ASCII: РАМКИ becomes Рамки.
    QTest::newRow("Cyrillic") << QString::fromUtf8("/opt/РАМКИ.exe") << QString::fromUtf8("Рамки");
}

void ApplicationTest::titleFromProgramFile() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitleFromPath(path), title);
}

void ApplicationTest::titleOfThisProgram() {
    auto* app = dynamic_cast<GuardedApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    // This title and the one in the event handler test follow the test program's own file name, so
    // renaming the program means changing both.
    QCOMPARE(app->title(), QStringLiteral("Framecalc_ui_application_test"));
}

void ApplicationTest::exceptionInAnEventHandlerShowsTheErrorBox() {
    // In place before the click, because the box comes up while the click is still being
    // delivered.
    ModalBoxWatcher boxes;
    QWidget window;
    window.resize(200, 100);
    auto* failing = new FailingButton(QStringLiteral("fail"), &window);
    failing->setGeometry(10, 10, 80, 30);
    auto* working = new QPushButton(QStringLiteral("work"), &window);
    working->setGeometry(100, 10, 80, 30);
    int worked = 0;
    connect(working, &QPushButton::clicked, this, [&worked] { ++worked; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(failing, Qt::LeftButton);
    QCOMPARE(failing->presses, 1);
    // A click is a press and a release, and only the press throws, so one box is due. The count is
    // checked before front(), which must not be called on an empty list.
    QCOMPARE(boxes.boxes().size(), size_t{1});
    const RecordedBox& box = boxes.boxes().front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, QString::fromUtf8("Ошибка при вводе текста"));
    QCOMPARE(box.title, QStringLiteral("Framecalc_ui_application_test"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // The program goes on.
    QTest::mouseClick(working, Qt::LeftButton);
    QCOMPARE(worked, 1);
    // The list keeps growing over the watcher's life, so a count still at one means the second
    // click raised no box.
    QCOMPARE(boxes.boxes().size(), size_t{1});
}

void ApplicationTest::exceptionInAGuardedHandlerShowsTheErrorBox() {
    ModalBoxWatcher boxes;
    bool after = false;
    RunGuarded(nullptr, QStringLiteral("Framecalc"), [] { throw std::runtime_error("сбой"); });
    // Reached only if RunGuarded returns normally; an exception passing through it would skip this
    // line.
    after = true;
    QVERIFY(after);
    QCOMPARE(boxes.boxes().size(), size_t{1});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes().front().text, QString::fromUtf8("сбой"));
    QCOMPARE(boxes.boxes().front().title, QStringLiteral("Framecalc"));
}

// A plain box of the original platform: whatever the desktop's theme puts
// on dialog buttons, the OK button shows only its text.
void ApplicationTest::errorBoxButtonHasNoIcon() {
    // Made before the box, so that the box is built while this style is there.
    DialogButtonIconsStyle desktop;
    ModalBoxWatcher boxes;
    RunGuarded(nullptr, QStringLiteral("Framecalc"), [] { throw std::runtime_error("сбой"); });
    QCOMPARE(boxes.boxes().size(), size_t{1});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Critical);
    QVERIFY(!boxes.boxes().front().okButtonHasIcon);
}

int main(int argc, char** argv) {
    // QTEST_MAIN would make a plain QApplication, on which the cast in titleOfThisProgram fails.
    GuardedApplication application(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "application_test.moc"
