// The window's outside actions with recording stand-ins for the desktop and
// the word processor: the nine web links and their gate, the e-mail order,
// and the export of the answer text.
#include <QtTest>

#include "actions/web_links.h"
#include "actions/word_export.h"
#include "protocol/build_settings.h"
#include "quote/quote.h"
#include "tests/ui/form_fixture.h"

using namespace framecalc;
using namespace framecalc::test;

namespace {

// Decodes UTF-8 explicitly, since the Cyrillic literals here are plain char strings.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// Each test works on the window, opener, word processor and box recorder held by fixture_, and
// then reads what they recorded. The slot ending in _data feeds its rows to the slot of the same
// name without that ending.
class OutsideActionsTest : public FormTest {
    Q_OBJECT

  private slots:
    void webLinksOpenOnlyWhileCBOnIsTicked_data();
    void webLinksOpenOnlyWhileCBOnIsTicked();
    void labelsWithoutActionOpenNothing();
    void orderBeforeAnyCalculation();
    void orderCarriesTheLastSuccessNotAFailedCheck();
    void descriptionWithEmptyMemoDoesNothing();
    void descriptionExportsTheWholeAnswerText();
    void failureToStartTheWordProcessorIsSilent();
    void typingErrorReachesTheStandardErrorBox();
    void theWindowCarriesTheShopItIsHanded();

  private:
    // A reference to the live list, not a copy, so each check sees the calls recorded up to that
    // moment.
    std::vector<RecordingOpener::Call>& opened() { return fixture_->opener->calls; }
};

// A row gives the label's object name, the index of the tab page to show and the path expected
// after the site's base address. The paths are compared as plain text, so the colon in "?uid:" has
// to arrive unchanged.
void OutsideActionsTest::webLinksOpenOnlyWhileCBOnIsTicked_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("path");
    const char* frame = "/alyuminievye_ramki_dlya_plakatov/?uid:00070628";
    const char* pocket = "/nastennye_karmany_dlya_stendov/?uid:000115612";
    QTest::newRow("silver") << "LabelFrameSilver" << 0 << frame;
    QTest::newRow("gold, the same page") << "LabelFrameGold" << 0 << frame;
    QTest::newRow("flat pocket") << "LabelPocketPl" << 1 << pocket;
    QTest::newRow("deep pocket, the same page") << "LabelPocketGl" << 1 << pocket;
    QTest::newRow("wall system") << "LabelTornWall" << 2
                                 << "/nastennye_perekidnye_sistemy/?uid:00070653";
    QTest::newRow("workshop")
        << "LabelKitten" << 0
        << "/perekidnye_ustroystva_dlya_plakatov_karmany_i_ramki/?uid:00070530";
    QTest::newRow("catalogue") << "LabelKatalog" << 0 << "/inside/Duverivuzuv/frame_catalog.pdf";
    QTest::newRow("price list") << "LabelPricelist" << 0 << "/inside/Duverivuzuv/frame_price.xls";
    QTest::newRow("delivery") << "LabelDrive" << 0 << "/oplata_i_dostavka/?uid:32972";
}

void OutsideActionsTest::webLinksOpenOnlyWhileCBOnIsTicked() {
    QFETCH(QString, label);
    QFETCH(int, tab);
    QFETCH(QString, path);
    // The label's page is brought to the front first, so that the click lands on a visible widget.
    ShowTab(form(), form().Controls().PageControl1->widget(tab));
    auto* link = form().findChild<QWidget*>(label);
    QVERIFY(link);
    // The state of the radio buttons is noted before any click, to prove at the end that following
    // a link selects nothing.
    const auto radios = form().findChildren<QRadioButton*>();
    std::vector<bool> checked;
    for (const QRadioButton* radio : radios) {
        checked.push_back(radio->isChecked());
    }

    Click(link);  // CBOn is clear at start
    QVERIFY(opened().empty());

    Click(form().Controls().CBOn);
    QVERIFY(form().Controls().CBOn->isChecked());
    Click(link);
    QCOMPARE(opened().size(), std::size_t{1});
    // Base address and path are simply joined, with the slash coming from the path.
    const std::string expected = std::string(kShopSettings.SiteBaseUrl) + path.toStdString();
    QCOMPARE(opened()[0].address, expected);
    // Links go out with no owner window and with Show; the order, tested below, passes the form's
    // window and ShowNormal.
    QCOMPARE(opened()[0].owner, NativeWindow{0});
    QCOMPARE(opened()[0].show, ShowCommand::Show);

    Click(form().Controls().CBOn);  // cleared again: read at the click
    Click(link);
    // Still the one call from before, so the last click added nothing.
    QCOMPARE(opened().size(), std::size_t{1});

    // Pairing by index works because both lists come from the same single lookup.
    for (qsizetype i = 0; i < radios.size(); ++i) {
        QCOMPARE(radios[i]->isChecked(), checked[static_cast<std::size_t>(i)]);
    }
}

void OutsideActionsTest::labelsWithoutActionOpenNothing() {
    // With the box ticked, a closed gate cannot be the reason why nothing opens.
    Click(form().Controls().CBOn);
    const std::pair<int, const char*> labels[] = {
        {0, "LabelFramePlastic"},  {0, "LabelFrameNone"}, {0, "LabelFrameOrgalit"},
        {0, "LabelFramePlastic4"}, {0, "Label1"},         {1, "LabelPocketSkotch"},
        {1, "LabelPocketDerg"},    {2, "LabelTableFlow"}, {2, "LabelTornFlow"},
    };
    for (const auto& [tab, name] : labels) {
        ShowTab(form(), form().Controls().PageControl1->widget(tab));
        auto* label = form().findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(label, name);
        Click(label);
    }
    QVERIFY(opened().empty());
    // None of these labels may start the word processor either.
    QCOMPARE(fixture_->word.created, 0);
}

void OutsideActionsTest::orderBeforeAnyCalculation() {
    QVERIFY(!form().Controls().CBOn->isChecked());  // the order is never gated
    Click(form().Controls().LabelZakaz);
    QCOMPARE(opened().size(), std::size_t{1});
    // No calculation has succeeded yet, so the summary is empty and the body starts directly with
    // the two %0d breaks. The whole address is compared, which also pins the Cyrillic text as
    // unescaped.
    QCOMPARE(
        opened()[0].address,
        "mailto:" + std::string(kShopSettings.OrderMailbox) +
            U("?subject=ЗАКАЗ РАМОК&body=%0d%0dНЕ ЗАБУДЬТЕ ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ "
              "КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И ПРИСЛАТЬ ФОТОГРАФИЮ, ЭСКИЗ ИЛИ НАБРОСОК СТЕНДА")
                .toStdString());
    QCOMPARE(opened()[0].owner, static_cast<NativeWindow>(form().winId()));
    QCOMPARE(opened()[0].show, ShowCommand::ShowNormal);
}

void OutsideActionsTest::orderCarriesTheLastSuccessNotAFailedCheck() {
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    TypeOver(form().Controls().Find<LabeledEdit>("EditWidthFrame"),
             QStringLiteral("40"));  // fails its check
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    QCOMPARE(fixture_->boxes.boxes().size(), std::size_t{1});

    Click(form().Controls().LabelZakaz);
    QCOMPARE(opened().size(), std::size_t{1});
    QCOMPARE(opened()[0].address,
             OrderAddress(U("Белая пластиковая рамка (300х200мм, оргалит) - 1 шт.").toStdString(),
                          kShopSettings));
    QVERIFY(QString::fromStdString(opened()[0].address)
                .contains(U("body=Белая пластиковая рамка (300х200мм, оргалит) - 1 шт.%0d%0d")));
}

void OutsideActionsTest::descriptionWithEmptyMemoDoesNothing() {
    Click(form().Controls().LabelDescription);
    // Not even a failed attempt is allowed: with no text to export, the word processor is never
    // asked for.
    QCOMPARE(fixture_->word.created, 0);
    QVERIFY(fixture_->word.log.empty());
    QVERIFY(fixture_->shared.WordAutomation == nullptr);
    QVERIFY(fixture_->boxes.boxes().empty());
}

void OutsideActionsTest::descriptionExportsTheWholeAnswerText() {
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet2"));
    Click(form().Controls().Find<QPushButton>("ButtonCalcPocket"));
    const std::string answer =
        std::get<QuoteResult>(CalcPocket(PocketRequest{}, {",", kShopSettings})).DescriptionText;
    QVERIFY(answer.find("\r\n") != std::string::npos);

    Click(form().Controls().LabelDescription);
    Click(form().Controls().LabelDescription);  // a second export makes a second application

    const auto& log = fixture_->word.log;
    QCOMPARE(fixture_->word.created, 2);
    QCOMPARE(log.size(), std::size_t{12});
    for (int round = 0; round < 2; ++round) {
        const std::string app = "app" + std::to_string(round + 1);
        const auto at = static_cast<std::size_t>(round) * 6;
        QCOMPARE(log[at], std::string("create Word.Application"));
        QCOMPARE(log[at + 1], app + " put Visible=true");
        QCOMPARE(log[at + 2], app + " get Documents");
        QCOMPARE(log[at + 3], app + ".Documents call Add()");
        QCOMPARE(log[at + 4], app + " get Selection");
        QCOMPARE(log[at + 5], app + ".Selection call TypeText(\"" + answer + "\")");
    }
    // WordAutomation holds the second application; the first is released.
    QVERIFY(fixture_->shared.WordAutomation != nullptr);
    QVERIFY(fixture_->word.applications[0].expired());
    QCOMPARE(fixture_->word.applications[1].lock(), fixture_->shared.WordAutomation);
    QVERIFY(fixture_->boxes.boxes().empty());
}

void OutsideActionsTest::failureToStartTheWordProcessorIsSilent() {
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    fixture_->word.failing = {"create"};
    Click(form().Controls().LabelDescription);
    QVERIFY(fixture_->shared.WordAutomation == nullptr);
    QVERIFY(fixture_->boxes.boxes().empty());
}

void OutsideActionsTest::typingErrorReachesTheStandardErrorBox() {
    Click(form().Controls().Find<QPushButton>("ButtonCalcFrame"));
    fixture_->word.failing = {"TypeText"};
    Click(form().Controls().LabelDescription);
    QCOMPARE(fixture_->boxes.boxes().size(), std::size_t{1});
    const RecordedBox& box = fixture_->boxes.boxes()[0];
    QCOMPARE(box.title, QString::fromLatin1(kTitle));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.contains(QStringLiteral("TypeText refused by the fake")),
             qPrintable(box.text));
    // The document stays; the program goes on and calculates again.
    QVERIFY(fixture_->shared.WordAutomation != nullptr);
    ShowTab(form(), form().Controls().Find<QWidget>("TabSheet3"));
    Click(form().Controls().Find<QPushButton>("ButtonCalcTorn"));
    QCOMPARE(form().Controls().EditPrice1->text(), QStringLiteral("1380"));
}

// The shop comes from whoever starts the window, not from the build: its
// contacts reach the answer text, the links and the order.
void OutsideActionsTest::theWindowCarriesTheShopItIsHanded() {
    const ShopSettings other{"https://other.example", "ДРУГОЙ.РФ", "orders@other.example",
                             "+7 (111) 222-33-44", "Другой магазин"};
    fixture_ = std::make_unique<FormFixture>(QStringLiteral(","), other);
    QVERIFY(QTest::qWaitForWindowActive(fixture_->form.get()));

    Click(form().Controls().Find<QPushButton>("ButtonCalcPocket"));
    const QString memo = form().Controls().MemoDescription->toPlainText();
    for (const char* part : {"почте: orders@other.example", "телефону: +7 (111) 222-33-44",
                             "Другой магазин - ДРУГОЙ.РФ"}) {
        QVERIFY2(memo.contains(QString::fromUtf8(part)), part);
    }
    Click(form().Controls().CBOn);
    Click(form().Controls().LabelDrive);
    Click(form().Controls().LabelZakaz);
    QCOMPARE(opened().size(), std::size_t{2});
    QCOMPARE(opened()[0].address,
             std::string("https://other.example/oplata_i_dostavka/?uid:32972"));
    QVERIFY(opened()[1].address.rfind("mailto:orders@other.example?subject=", 0) == 0);
}

QTEST_MAIN(OutsideActionsTest)
#include "outside_actions_test.moc"
