// The validation message box as a person sees it on an X display: once it
// is shown, the screen where it stands must hold what the box draws (its
// text and its button), not a blank or black rectangle. Run on a virtual
// display by on_screen_test.sh, with and without a window manager. Qt reads
// the root window as the frame buffer holds it; windows_over_window_test.sh
// reads the screen from another process too, and as xwd -root does.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "protocol/build_settings.h"
#include "tests/ui/form_fixture.h"
#include "tests/ui/screen_pixels.h"
#include "ui/application.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

struct Look {
    bool seen = false;
    double agreement = 0;
    int textDark = 0;
    int textLight = 0;
    QString text;
};

}  // namespace

class MessageBoxScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void theValidationBoxShowsItsTextOnTheScreen();
};

void MessageBoxScreenTest::theValidationBoxShowsItsTextOnTheScreen() {
    // No watcher here: the box stays until this test has looked at it.
    testing::FakeWord word;
    SharedState shared;
    TForm1 form(shared, Form1Environment{QStringLiteral("Framecalc"), kShopSettings,
                                         [] { return QStringLiteral(","); },
                                         std::make_shared<RecordingOpener>(),
                                         std::make_shared<testing::FakeAutomation>(word)});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(500);
    const Form1Controls& c = form.Controls();
    c.Find<LabeledEdit>("EditWidthFrame")->setText(QStringLiteral("0"));

    Look look;
    // Looks once the box has been up for a while, as a person would, then
    // closes it with its button.
    QTimer poll;
    int upFor = 0;
    connect(&poll, &QTimer::timeout, &form, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->windowHandle() || !box->windowHandle()->isExposed()) {
            return;
        }
        if (++upFor < 20) {  // a second
            return;
        }
        poll.stop();
        look.seen = true;
        look.text = box->text();
        const QPoint at = box->mapToGlobal(QPoint(0, 0));
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, at.x(), at.y(), box->width(), box->height())
                                 .toImage();
        const QImage drawn = box->grab().toImage();
        look.agreement = Agreement(shown, drawn);
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const QRect text(label->mapTo(box, QPoint(0, 0)), label->size());
            std::tie(look.textDark, look.textLight) = DarkAndLight(shown.copy(text));
        }
        shown.save(QStringLiteral("message-box-on-screen.png"));
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(50);
    QTest::mouseClick(c.Find<QPushButton>("ButtonCalcFrame"), Qt::LeftButton);
    poll.stop();

    std::printf(
        "box on the screen: %.3f of its pixels as it draws them; text area %d dark, %d "
        "light pixels\n",
        look.agreement, look.textDark, look.textLight);
    QVERIFY2(look.seen, "no message box was shown");
    QVERIFY(look.text.startsWith(QString::fromUtf8("Ширина рамки")));
    QVERIFY2(look.agreement > 0.9, "the screen does not show what the box draws");
    QVERIFY2(look.textDark > 20, "no glyphs where the message stands");
    QVERIFY2(look.textLight > look.textDark, "the message does not stand on a light ground");
}

int main(int argc, char** argv) {
    GuardedApplication application(argc, argv);
    MessageBoxScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "message_box_screen_test.moc"
