// The link labels and the order: which address goes to the desktop, with
// which owner window and show command, and when nothing goes at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/web_links.h"
#include "quote/quote.h"

namespace framecalc {
namespace {

// One recorded call to Open. The defaulted equality compares all three fields, so comparing two
// vectors of these checks address, owner, show command, number of calls and their order at once.
struct OpenCall {
    std::string address;
    NativeWindow owner;
    int show;
    friend bool operator==(const OpenCall&, const OpenCall&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OpenCall; a failed comparison then shows readable fields.
void PrintTo(const OpenCall& c, std::ostream* os) {
    *os << "{" << c.address << ", owner " << c.owner << ", show " << c.show << "}";
}

// Keeps the calls in order instead of opening anything, so a test can also prove that nothing was
// opened.
class RecordingOpener final : public DesktopOpener {
  public:
    void Open(std::string_view address, NativeWindow owner, ShowCommand show) override {
        // The view is copied into a string because the caller's text may be gone by the time the
        // test looks. The show command becomes an int so that expectations can be written as plain
        // numbers.
        calls.push_back({std::string(address), owner, static_cast<int>(show)});
    }
    std::vector<OpenCall> calls;
};

// The site base has no trailing slash, since each path in kLinkCases begins with one.
constexpr ShopSettings kTestShop{"https://example.test", "example.test", "zakaz@example.test",
                                 "+7 (000) 111-22-33", "Пример"};

struct LinkCase {
    WebLink link;
    const char* path;
};

// Written out from the shop's page table; the two frame labels and the two
// pocket labels share their pages.
const LinkCase kLinkCases[] = {
    {WebLink::FrameSilver, "/alyuminievye_ramki_dlya_plakatov/?uid:00070628"},
    {WebLink::FrameGold, "/alyuminievye_ramki_dlya_plakatov/?uid:00070628"},
    {WebLink::PocketPl, "/nastennye_karmany_dlya_stendov/?uid:000115612"},
    {WebLink::PocketGl, "/nastennye_karmany_dlya_stendov/?uid:000115612"},
    {WebLink::TornWall, "/nastennye_perekidnye_sistemy/?uid:00070653"},
    {WebLink::Kitten, "/perekidnye_ustroystva_dlya_plakatov_karmany_i_ramki/?uid:00070530"},
    {WebLink::Katalog, "/inside/Duverivuzuv/frame_catalog.pdf"},
    {WebLink::Pricelist, "/inside/Duverivuzuv/frame_price.xls"},
    {WebLink::Drive, "/oplata_i_dostavka/?uid:32972"},
};

// Names a failing parameter by its path; two labels that share a page print alike.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.path;
}

class WebLinkTable : public ::testing::TestWithParam<LinkCase> {};

// Comparing the whole vector also fails on a second call. Links go out with owner 0 and show 5,
// while orders pass the main window and 1.
TEST_P(WebLinkTable, OpensSiteBaseAndPathWhileLinksAreOn) {
    const LinkCase& c = GetParam();
    RecordingOpener opener;
    OpenWebLink(c.link, /*cbOn=*/true, opener, kTestShop);
    const std::vector<OpenCall> expected{
        {std::string("https://example.test") + c.path, 0, 5},
    };
    EXPECT_EQ(opener.calls, expected);
}

TEST_P(WebLinkTable, OpensNothingWhileLinksAreOff) {
    RecordingOpener opener;
    OpenWebLink(GetParam().link, /*cbOn=*/false, opener, kTestShop);
    EXPECT_TRUE(opener.calls.empty());
}

// Nine rows under two parameterized tests make 18 test runs.
INSTANTIATE_TEST_SUITE_P(AllNineLabels, WebLinkTable, ::testing::ValuesIn(kLinkCases));

TEST(WebLinks, TableCoversEveryLabelOnce) {
    // Has to stop the test on a mismatch, because the loop indexes kLinkCases by positions of
    // kAllWebLinks. The rows must also keep the order of that list.
    ASSERT_EQ(std::size(kLinkCases), kAllWebLinks.size());
    for (std::size_t i = 0; i < kAllWebLinks.size(); ++i) {
        EXPECT_EQ(kLinkCases[i].link, kAllWebLinks[i]);
        EXPECT_EQ(WebLinkPath(kAllWebLinks[i]), kLinkCases[i].path);
    }
}

TEST(WebLinks, SilverAndGoldShareAPageAndSoDoFlatAndDeep) {
    EXPECT_EQ(WebLinkAddress(WebLink::FrameSilver, kTestShop),
              WebLinkAddress(WebLink::FrameGold, kTestShop));
    EXPECT_EQ(WebLinkAddress(WebLink::PocketPl, kTestShop),
              WebLinkAddress(WebLink::PocketGl, kTestShop));
    // Without this, a function that returned one address for every label would pass the two checks
    // above.
    EXPECT_NE(WebLinkAddress(WebLink::FrameSilver, kTestShop),
              WebLinkAddress(WebLink::PocketPl, kTestShop));
}

// One opener sees off, on, off. Exactly one call means that the first click was not kept for later
// and that the second did not leave the gate open.
TEST(WebLinks, GateIsReadAtEachClick) {
    RecordingOpener opener;
    OpenWebLink(WebLink::Drive, false, opener, kTestShop);
    OpenWebLink(WebLink::Drive, true, opener, kTestShop);
    OpenWebLink(WebLink::Drive, false, opener, kTestShop);
    ASSERT_EQ(opener.calls.size(), 1u);
    EXPECT_EQ(opener.calls[0].address, "https://example.test/oplata_i_dostavka/?uid:32972");
}

// The two line breaks are already percent-encoded here, while the words are plain text; the
// expected addresses contain both unchanged.
constexpr const char* kReminder =
    "%0d%0dНЕ ЗАБУДЬТЕ ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И ПРИСЛАТЬ "
    "ФОТОГРАФИЮ, ЭСКИЗ ИЛИ НАБРОСОК СТЕНДА";

TEST(Order, BeforeAnyCalculationTheBodyIsTheReminderAlone) {
    RecordingOpener opener;
    const NativeWindow mainWindow = 0x1234;
    OpenOrder("", mainWindow, opener, kTestShop);
    const std::vector<OpenCall> expected{
        {std::string("mailto:zakaz@example.test?subject=ЗАКАЗ РАМОК&body=") + kReminder, mainWindow,
         1}};
    EXPECT_EQ(opener.calls, expected);
}

TEST(Order, CarriesTheSummaryOfARealQuoteUnencoded) {
    FrameRequest request;
    request.FrameMaterial = FrameMaterial::Gold;
    request.Steklo = true;
    const auto outcome = CalcFrame(request, {",", kTestShop});
    // std::get below would throw if the outcome held another alternative.
    ASSERT_TRUE(std::holds_alternative<QuoteResult>(outcome));
    const std::string summary = std::get<QuoteResult>(outcome).SummaryLine;
    // The request sets no size, so 300 and 200 come from defaults. The check makes sure that a
    // real summary, not an empty one, goes into the order.
    ASSERT_NE(summary.find("(300х200мм"), std::string::npos) << summary;

    RecordingOpener opener;
    OpenOrder(summary, 0x42, opener, kTestShop);
    ASSERT_EQ(opener.calls.size(), 1u);
    EXPECT_EQ(opener.calls[0].address,
              "mailto:zakaz@example.test?subject=ЗАКАЗ РАМОК&body=" + summary + kReminder);
    EXPECT_EQ(opener.calls[0].owner, 0x42u);
    EXPECT_EQ(opener.calls[0].show, 1);
}

TEST(Order, KeepsEveryCharacterOfTheSummary) {
    // Percent signs, ampersands and line breaks go over as they are: the
    // summary is quoted, not encoded.
    const std::string summary = "А%20б&c=d\r\n(е), ж.";
    // Encoding would show at once: "%20" would turn into "%2520", and the ampersand into "%26".
    EXPECT_EQ(
        OrderAddress(summary, kTestShop),
        std::string("mailto:zakaz@example.test?subject=ЗАКАЗ РАМОК&body=") + summary + kReminder);
}

}  // namespace
}  // namespace framecalc
