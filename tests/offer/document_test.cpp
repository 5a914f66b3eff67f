// The documents of an offer whose texts are not clean text: the C++ callers
// may hand over any bytes (JSON and TOML readers check theirs, a program
// of the shop's need not). Each document must stay well-formed UTF-8 and
// keep what follows the fault; the PDF is read back by poppler.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include "offer/offer.h"
#include "offer/offer_document.h"
#include "offer/offer_pdf.h"
#include "protocol/shop.h"

namespace {

using namespace framecalc;

// glibc's decoder, which refuses overlong forms, surrogates and
// truncated sequences.
bool IsUtf8(const std::string& text) {
    iconv_t cd = iconv_open("UTF-8", "UTF-8");
    std::string copy = text;
    char* in = copy.data();
    std::size_t inLeft = copy.size();
    std::string out(copy.size() * 2 + 16, '\0');
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return done != static_cast<std::size_t>(-1) && inLeft == 0;
}

std::string PdfText(const std::string& pdf) {
    const std::string path = testing::TempDir() + "/framecalc_document_test.pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    std::string text;
    if (FILE* pipe =
            popen((std::string(FRAMECALC_PDFTOTEXT) + " -raw '" + path + "' - 2>/dev/null").c_str(),
                  "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, got);
        }
        pclose(pipe);
    }
    std::remove(path.c_str());
    return text;
}

offer::Offer OfferFor(const std::string& name) {
    offer::Offer offer;
    offer.Number = "20270104-7K3MQX";
    offer.Date = {2027, 1, 4};
    offer.ValidUntil = {2027, 2, 3};
    offer.VatText = "Без НДС";
    offer.Customer.Name = name;
    offer.Customer.Organisation = "ООО «Ромашка»";
    return offer;
}

struct BrokenText {
    const char* what;
    std::string_view bytes;
};

// Each broken between two words that must both be shown.
constexpr BrokenText kBroken[] = {
    {"NUL", {"\0", 1}},
    {"bell and escape", "\a\x1b[31m"},
    {"DEL", "\x7f"},
    {"C1 control NEL", "\xc2\x85"},
    {"lone continuation byte", "\x80"},
    {"overlong slash", "\xc0\xaf"},
    {"overlong three bytes", "\xe0\x80\xaf"},
    {"surrogate", "\xed\xa0\x80"},
    {"above U+10FFFF", "\xf4\x90\x80\x80"},
    {"truncated three bytes", "\xe2\x82"},
    {"byte FF", "\xff"},
};

TEST(OfferDocuments, BrokenTextsStayWellFormedAndWhole) {
    const ShopFile shop = BuiltInShop();
    for (const BrokenText& broken : kBroken) {
        SCOPED_TRACE(broken.what);
        const std::string name = "Иван" + std::string(broken.bytes) + "Петрович";
        const offer::Offer offer = OfferFor(name);

        const std::string html = offer::OfferHtml(offer, shop);
        EXPECT_TRUE(IsUtf8(html));
        EXPECT_NE(html.find("Иван\xef\xbf\xbd"), std::string::npos) << "marked where it was";
        EXPECT_NE(html.find("Петрович"), std::string::npos);

        const auto pdf = offer::OfferPdf(offer, shop);
        ASSERT_TRUE(std::holds_alternative<std::string>(pdf))
            << std::get<offer::PdfFault>(pdf).Message;
        const std::string text = PdfText(std::get<std::string>(pdf));
        EXPECT_NE(text.find("Иван"), std::string::npos) << text;
        EXPECT_NE(text.find("Петрович"), std::string::npos) << text;
        EXPECT_NE(text.find("ООО «Ромашка»"), std::string::npos) << "the next field" << text;
    }
}

// A text that is broken at its very end: the last byte of a sequence
// missing, as a cut-off field would be.
TEST(OfferDocuments, TextCutInsideACharacter) {
    const ShopFile shop = BuiltInShop();
    const offer::Offer offer = OfferFor(std::string("Иван").substr(0, 7));
    const std::string html = offer::OfferHtml(offer, shop);
    EXPECT_TRUE(IsUtf8(html));
    EXPECT_NE(html.find("Ива\xef\xbf\xbd"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<std::string>(offer::OfferPdf(offer, shop)));
}

}  // namespace
