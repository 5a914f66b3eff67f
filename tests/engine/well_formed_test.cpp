// Well-formed UTF-8 in, well-formed UTF-8 out: the promise that lets a front
// end check a quote's few short inputs instead of its kilobyte of answer.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quote/quote.h"
#include "quote/utf8.h"

namespace framecalc {
namespace {

// The ASCII shortcut against the plain sequence walk.
TEST(IsValidUtf8, AgreesWithTheSequenceWalkWhereverTheOddSequenceStands) {
    // Eight bytes are taken at once and the last eight overlap: put each
    // sequence at every offset of texts of every length around that.
    const std::string_view sequences[] = {
        "\xFF",     "\x80", "\xD0", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xE2\x82", "ж",    "€",    "𝄞",        "\x7F",         std::string_view("\0", 1)};
    for (std::size_t length = 0; length <= 24; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const std::string_view sequence : sequences) {
                std::string text(length, 'a');
                text.insert(at, sequence);
                EXPECT_EQ(IsValidUtf8(text), detail::WalksAsUtf8(text))
                    << "length " << length << " at " << at << " sequence of " << sequence.size();
            }
        }
    }
    EXPECT_TRUE(IsValidUtf8(""));
}

const ShopSettings kShop{"http://shop.example", "МАГАЗИН", "o@shop.example", "+7 (111) 222-33-44",
                         "Магазин"};

// The request's texts, as its declaration lists them (quote/quote.h).
#define TEXT_OF(member, ...) texts.push_back(r.member);
#define NOT_A_TEXT(...)
#define TEXTS_OF(Name, NAME, ...)                                                \
    std::vector<std::string_view> TextsOf(const Name##Request& r) {              \
        std::vector<std::string_view> texts;                                     \
        FRAMECALC_##NAME##_FIELDS(TEXT_OF, NOT_A_TEXT, NOT_A_TEXT) return texts; \
    }
FRAMECALC_REQUESTS(TEXTS_OF)
#undef TEXT_OF
#undef NOT_A_TEXT
#undef TEXTS_OF

// Whether every text that a quote of `request` copies into its answer from
// outside the engine, the request's and the context's, is well-formed UTF-8:
// the promise holds for every request, not only for those read from JSON.
bool InputTextsAreWellFormed(const QuoteRequest& request, const QuoteContext& context) {
    return ContextTextsAreWellFormed(context) &&
           std::visit(
               [](const auto& r) {
                   for (const std::string_view text : TextsOf(r)) {
                       if (!IsValidUtf8(text)) {
                           return false;
                       }
                   }
                   return true;
               },
               request);
}

// A digit and the first byte of a two-byte letter without its second.
constexpr std::string_view kNotText = "1\xD0";

// Each of the request's texts in turn holds a byte that is not text.
template <class Request>
void ExpectEachTextSaysNo(std::initializer_list<std::string Request::*> texts) {
    for (const auto text : texts) {
        Request r;
        r.*text = kNotText;
        EXPECT_FALSE(InputTextsAreWellFormed(r, {",", kShop}));
    }
}

TEST(InputTextsAreWellFormed, AnyTextGoingInThatIsNotTextSaysNo) {
    EXPECT_TRUE(InputTextsAreWellFormed(FrameRequest{}, {",", kShop}));
    EXPECT_FALSE(InputTextsAreWellFormed(FrameRequest{}, {kNotText, kShop}));

    using ShopText = std::string_view ShopSettings::*;
    for (const ShopText text :
         {&ShopSettings::SiteBaseUrl, &ShopSettings::SiteDisplayName, &ShopSettings::OrderMailbox,
          &ShopSettings::ConsultPhone, &ShopSettings::ShopName}) {
        ShopSettings shop = kShop;
        shop.*text = kNotText;
        EXPECT_FALSE(InputTextsAreWellFormed(PocketRequest{}, {",", shop}));
    }

    ExpectEachTextSaysNo<FrameRequest>(
        {&FrameRequest::WidthText, &FrameRequest::HeightText, &FrameRequest::QuantityText});
    ExpectEachTextSaysNo<PocketRequest>(
        {&PocketRequest::WidthText, &PocketRequest::HeightText, &PocketRequest::QuantityText});
    ExpectEachTextSaysNo<TornRequest>(
        {&TornRequest::FramesText, &TornRequest::QuantityText, &TornRequest::ColourWord});
}

// A random well-formed text of up to `longest` characters of one to four
// bytes, control characters and quotes among them.
std::string RandomText(std::mt19937& random, std::size_t longest) {
    static const std::string_view kCharacters[] = {"a", "7", " ", "\"", "\\", "\r", "\n", "\x01",
                                                   "ж", "Ё", "€", "№",  "𝄞",  "·",  "-",  "/"};
    std::uniform_int_distribution<std::size_t> length(0, longest);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kCharacters) - 1);
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) {
        text += kCharacters[pick(random)];
    }
    return text;
}

TEST(InputTextsAreWellFormed, ThenEveryAnswerTextIsWellFormedToo) {
    // The answer is joined from whole texts only: a quote that cut one of
    // the shop's or the request's texts, or a number, inside a character
    // fails here.
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> size(1, 9999);
    std::uniform_int_distribution<int> quantity(-2, 2000);
    std::uniform_int_distribution<int> frames(-1, 60);
    const std::string_view separators[] = {",", ".", "·", "٫", "’", "⸴"};
    std::size_t results = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string texts[] = {RandomText(random, 30), RandomText(random, 30),
                                     RandomText(random, 30), RandomText(random, 30),
                                     RandomText(random, 30)};
        const ShopSettings shop{texts[0], texts[1], texts[2], texts[3], texts[4]};
        const QuoteContext context{separators[round % std::size(separators)], shop};
        FrameRequest frame;
        frame.WidthText = std::to_string(size(random));
        frame.HeightText = " +" + std::to_string(size(random));
        frame.QuantityText = std::to_string(quantity(random));
        frame.Steklo = round % 2 == 0;
        PocketRequest pocket;
        pocket.WidthText = std::to_string(size(random));
        pocket.HeightText = "$" + std::to_string(size(random));
        pocket.QuantityText = std::to_string(quantity(random));
        pocket.PocketKind = round % 2 == 0 ? PocketKind::Flat : PocketKind::Deep;
        TornRequest torn;
        torn.FramesText = std::to_string(frames(random));
        torn.QuantityText = std::to_string(quantity(random));
        torn.ColourWord = RandomText(random, 12);
        for (const QuoteRequest& request :
             {QuoteRequest(frame), QuoteRequest(pocket), QuoteRequest(torn)}) {
            ASSERT_TRUE(InputTextsAreWellFormed(request, context));
            const QuoteOutcome outcome = Calc(request, context);
            if (const auto* message = std::get_if<ValidationMessage>(&outcome)) {
                ASSERT_TRUE(IsValidUtf8(message->Text)) << message->Text;
                continue;
            }
            const auto& r = std::get<QuoteResult>(outcome);
            for (const std::string* text : {&r.UnitPriceText, &r.BatchPriceText, &r.WeightText,
                                            &r.SummaryLine, &r.DescriptionText}) {
                ASSERT_TRUE(IsValidUtf8(*text)) << *text;
            }
            ++results;
        }
    }
    EXPECT_GT(results, 3000u) << "too few requests got as far as an answer";
}

}  // namespace
}  // namespace framecalc
