// The JSON Lines building blocks on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/jsonl.h"

namespace framecalc::jsonl {
namespace {

TEST(AppendJsonString, EscapesWhatJsonNeedsAndReplacesWhatIsNotText) {
    const std::pair<std::string, std::string> table[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"line\r\nnext\r", R"("line\r\nnext\r")"},
        {"\t\b\f", R"("\t\b\f")"},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {std::string("nul\0end", 7), R"("nul\u0000end")"},
        {"Ширина рамки", "\"Ширина рамки\""},
        {"€ 𝄞", "\"€ 𝄞\""},                            // three and four bytes
        {"\xFF", "\"\xEF\xBF\xBD\""},                  // not UTF-8 at all
        {"a\xD0", "\"a\xEF\xBF\xBD\""},                // cut sequence at the end
        {"\xD0x", "\"\xEF\xBF\xBDx\""},                // lead byte without continuation
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong '/'
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [text, expected] : table) {
        std::string out = "x";
        AppendJsonString(out, text);
        EXPECT_EQ(out, "x" + expected);
    }
}

TEST(AppendJsonString, FindsEveryEscapeWhereverItStandsInALongText) {
    // The escapes are looked for eight bytes at a time: put each kind at
    // every offset of texts of many lengths, between Cyrillic letters.
    const std::pair<char, std::string> specials[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\r', "\\r"}, {'\x1f', "\\u001f"}};
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const auto& [special, escaped] : specials) {
                std::string text(length, 'a');
                text[at] = special;
                const std::string cyrillic = "ж" + text + "ж";
                std::string out;
                AppendJsonString(out, cyrillic);
                EXPECT_EQ(out, "\"ж" + text.substr(0, at) + escaped + text.substr(at + 1) + "ж\"")
                    << "length " << length << " at " << at;
            }
        }
    }
}

TEST(ParseRequest, FieldsOfEachTabAndTheLastRepeatedKeyWins) {
    const auto frame = ParseRequest(
        R"({"Steklo":true,"tab":"frame","WidthText":"1","WidthText":"2","FrameBase":"None"})");
    ASSERT_TRUE(std::holds_alternative<QuoteRequest>(frame));
    const auto& f = std::get<FrameRequest>(std::get<QuoteRequest>(frame));
    EXPECT_EQ(f.WidthText, "2");
    EXPECT_EQ(f.HeightText, "200");
    EXPECT_TRUE(f.Steklo);
    EXPECT_EQ(f.FrameBase, FrameBase::None);

    const auto torn = ParseRequest(
        R"({"tab":"torn","ColourWord":"серая","TornFormat":"A3","TornOrientation":"Landscape"})");
    ASSERT_TRUE(std::holds_alternative<QuoteRequest>(torn));
    const auto& t = std::get<TornRequest>(std::get<QuoteRequest>(torn));
    EXPECT_EQ(t.ColourWord, "серая");
    EXPECT_EQ(t.TornFormat, TornFormat::A3);
    EXPECT_EQ(t.TornOrientation, TornOrientation::Landscape);
    EXPECT_EQ(t.FramesText, "5");
}

// A shop that no build carries: the wire format writes the one it is handed.
const ShopSettings kOtherShop{"http://other.example", "ДРУГОЙ \"магазин\"", "o@other.example",
                              "+7 (111) 222-33-44"};

TEST(AnswerLine, MarksMalformedLinesOnly) {
    std::string out;
    bool malformed = true;
    AnswerLine(out, R"({"tab":"frame","QuantityText":"0"})", {",", kOtherShop}, malformed);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(out, "{\"ValidationMessage\":\"Укажите количество рамок!\\r\"}");
    out.clear();
    AnswerLine(out, R"({"tab":"frame")", {",", kOtherShop}, malformed);
    EXPECT_TRUE(malformed);
    EXPECT_EQ(out.rfind("{\"error\":\"not valid JSON at byte ", 0), 0u) << out;
}

TEST(AnswerLine, TheAnswerTextCarriesTheShopItIsHanded) {
    std::string out;
    bool malformed = true;
    AnswerLine(out, R"({"tab":"pocket"})", {".", kOtherShop}, malformed);
    EXPECT_FALSE(malformed);
    for (const std::string_view part :
         {"\"WeightText\":\"0.09\"", "по электронной почте: o@other.example\\r\\n",
          "по телефону: +7 (111) 222-33-44\\r\\n", "ДРУГОЙ \\\"магазин\\\"\\r\\n"}) {
        EXPECT_NE(out.find(part), std::string::npos) << part << " in " << out;
    }
}

TEST(AppendSettings, WritesTheShopItIsHandedAsJson) {
    const std::pair<bool, std::string_view> rows[] = {{false, "false"}, {true, "true"}};
    for (const auto& [demonstration, flag] : rows) {
        std::string out;
        AppendSettings(out, kOtherShop, demonstration);
        EXPECT_EQ(out,
                  "{\"SiteBaseUrl\":\"http://other.example\",\"SiteDisplayName\":"
                  "\"ДРУГОЙ \\\"магазин\\\"\",\"OrderMailbox\":\"o@other.example\","
                  "\"ConsultPhone\":\"+7 (111) 222-33-44\",\"DemonstrationBuild\":" +
                      std::string(flag) + "}\n");
    }
}

TEST(ParseRequest, RefusesALineOverTheLimitByItsLength) {
    const std::string line = R"({"tab":"frame")" + std::string(kMaxLineBytes, ' ') + "}";
    const auto parsed = ParseRequest(line);
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed));
    EXPECT_EQ(std::get<ParseError>(parsed).Message, TooLongMessage(kMaxLineBytes));
}

// What the splitter hands on, written as one text: each line as it is, a
// line over the limit as "<too long>".
std::vector<std::string> SplitInPieces(std::string_view input, std::size_t pieceSize,
                                       std::size_t maxLine) {
    std::vector<std::string> lines;
    const auto take = [&](const std::optional<Line>& line) {
        lines.push_back(line->tooLong ? "<too long>" : std::string(line->text));
    };
    LineSplitter splitter(maxLine);
    for (std::size_t at = 0; at < input.size(); at += pieceSize) {
        splitter.Feed(input.substr(at, pieceSize));
        while (const auto line = splitter.Next()) {
            take(line);
        }
    }
    if (const auto line = splitter.Finish()) {
        take(line);
    }
    return lines;
}

TEST(LineSplitter, SameLinesHoweverTheInputIsCutIntoPieces) {
    constexpr std::size_t kMax = 8;
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string input;
        std::vector<std::string> lines;
    } table[] = {
        {"", {}},
        {"a\nb", {"a", "b"}},
        {"a\r\nbc\r", {"a", "bc"}},
        {"\n\r\n\n", {}},
        {"a\rb\n", {"a\rb"}},  // only a CR before the LF belongs to the break
        {bom + "a\n", {"a"}},
        {bom + "\r\n" + bom, {bom}},  // a mark only at the very start
        {bom, {}},
        {"\xEF\xBBz\n", {"\xEF\xBBz"}},  // not a whole mark: text
        {"\xEF", {"\xEF"}},
        {"\xEF\xBB\xBE", {"\xEF\xBB\xBE"}},
        // The limit counts the bytes of the line only.
        {"12345678\n", {"12345678"}},
        {"12345678\r\n", {"12345678"}},
        {"12345678\r", {"12345678"}},
        {"12345678", {"12345678"}},
        {bom + "12345678\n", {"12345678"}},
        {"123456789\nok", {"<too long>", "ok"}},
        {"123456789\r\nok\n", {"<too long>", "ok"}},
        {"12345678\r\r\n", {"<too long>"}},
        {"123456789", {"<too long>"}},
        {"1234567890123456789012345\n\nok\n123456789", {"<too long>", "ok", "<too long>"}},
    };
    for (const auto& row : table) {
        for (std::size_t piece = 1; piece <= row.input.size() + 1; ++piece) {
            EXPECT_EQ(SplitInPieces(row.input, piece, kMax), row.lines)
                << testing::PrintToString(row.input) << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace framecalc::jsonl
