// "Описание" in the window with a real LibreOffice behind it: one quote,
// then three clicks, each of which must leave a document of its own in the
// office with the whole answer text, while the window drops the object of
// the click before, as it must.
#include <QTest>
#include <memory>

#include "actions/office_automation.h"
#include "protocol/build_settings.h"
#include "quote/quote.h"
#include "tests/actions/office_test_support.h"
#include "tests/ui/modal_box_watcher.h"
#include "ui/Unit1.h"

using namespace framecalc;
using namespace framecalc::test;

// The office environment is shared by the whole class: started once, checked, and dropped after
// the last test.
class OfficeWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyClickOnDescriptionMakesItsOwnDocument();

  private:
    std::unique_ptr<OfficeTestEnvironment> environment_;
};

void OfficeWindowTest::initTestCase() {
    environment_ = std::make_unique<OfficeTestEnvironment>();
    QVERIFY2(environment_->Ready(), "no virtual display for the office");
}

void OfficeWindowTest::cleanupTestCase() {
    environment_.reset();
}

void OfficeWindowTest::everyClickOnDescriptionMakesItsOwnDocument() {
    const std::string pipe = environment_->NewPipe("window");
    SharedState shared;
    ModalBoxWatcher boxes;
    TForm1 form(shared, Form1Environment{QStringLiteral("Framecalc"),
                                         kShopSettings,
                                         [] { return QStringLiteral(","); },
                                         {},
                                         MakeOfficeAutomation(environment_->Options(pipe))});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(form.Controls().Find<QPushButton>("ButtonCalcFrame"), Qt::LeftButton);
    const std::string answer =
        std::get<QuoteResult>(CalcFrame(FrameRequest{}, {",", kShopSettings})).DescriptionText;
    const auto paragraphs = SplitLines(answer);
    QVERIFY(paragraphs.size() > 5);

    std::weak_ptr<AutomationObject> previous;
    for (std::size_t click = 1; click <= 3; ++click) {
        QTest::mouseClick(form.Controls().LabelDescription, Qt::LeftButton);
        QVERIFY2(shared.WordAutomation != nullptr, "the click made no object");
        QVERIFY2(previous.expired(), "the object of the click before is still alive");
        previous = shared.WordAutomation;

        const auto documents = ReadOffice(pipe);
        QCOMPARE(documents.size(), click);
        for (const auto& document : documents) {
            QCOMPARE(document.paragraphs, paragraphs);
            QVERIFY(document.visible);
        }
    }
    QVERIFY(boxes.boxes().empty());
    QVERIFY2(environment_->Ready(), "the virtual display went away during the test");
}

QTEST_MAIN(OfficeWindowTest)
#include "office_window_test.moc"
