// The JSON Lines building blocks on their own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <tuple>

#include <string>
#include <vector>

#include "protocol/jsonl.h"
#include "quote/utf8.h"

namespace framecalc::jsonl {
namespace {

// A line read, or answered, by a reader of its own.
std::variant<QuoteRequest, ParseError> ParseRequest(std::string_view line) {
    return RequestReader().Read(line);
}

void AnswerLine(std::string& out, std::string_view line, const QuoteContext& context,
                bool& malformed) {
    malformed = LineAnswerer().Answer(out, line, context);
}

// Exercises the JSON Lines layer from the bottom up: writing strings and outcomes, parsing and
// answering request lines, writing and reading back the shop's settings, and cutting a byte stream
// into lines. Later tests lean on earlier ones, as AppendOutcome's expectations are built with
// AppendJsonString and ParseSettings is checked by writing its result again with AppendSettings.
// OtherShopFile and SplitSettings serve the settings tests, SplitInPieces the splitter's. The
// append functions add to the text they are given, which is why several tests start from a text
// that is not empty.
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
        // The leading x shows that the function appends and leaves what is already there alone.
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
    // Forty bytes span several steps of eight plus every length of remainder. The two-byte letter
    // in front shifts the offsets, so the special byte stands at byte at + 2 of the text passed
    // in.
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const auto& [special, escaped] : specials) {
                std::string text(length, 'a');
                text[at] = special;
                const std::string cyrillic = "ж" + text + "ж";
                std::string out;
                AppendJsonString(out, cyrillic);
                // With length 3, at 1 and a quote, the expected content is ж, a, backslash, quote,
                // a, ж: the one byte is replaced by its escape and its neighbours are copied
                // unchanged.
                EXPECT_EQ(out, "\"ж" + text.substr(0, at) + escaped + text.substr(at + 1) + "ж\"")
                    << "length " << length << " at " << at;
            }
        }
    }
}

// Byte by byte, as the JSON grammar reads: what the fast writer must match.
std::string EscapedByteByByte(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\b') {
            out += "\\b";
        } else if (c == '\f') {
            out += "\\f";
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + '"';
}

TEST(AppendJsonString, RunsOfEscapesAcrossLongTextsAsByteByByte) {
    // Runs of escapes of every kind, the longest (\u00XX) among them, at
    // every offset of texts that straddle a few hundred bytes, where the
    // writer hands on what it has gathered.
    const std::string runs[] = {
        "\r\n",      "\r\n\r\n", "\"", std::string("\x01\x1f\x00\x02", 4), std::string(9, '\x1f'),
        "\\\t\b\f\""};
    for (const std::size_t length : {15u, 16u, 17u, 500u, 512u, 530u, 1030u}) {
        // Letters of one and two bytes, so that the runs fall at every
        // offset of a block, never inside a letter.
        std::vector<std::string_view> letters;
        for (std::size_t bytes = 0; bytes < length; bytes += letters.back().size()) {
            letters.push_back(letters.size() % 3 == 0 && bytes + 1 < length ? "ж" : "a");
        }
        for (const std::string& run : runs) {
            for (std::size_t at = 0; at <= letters.size(); ++at) {
                std::string text;
                for (std::size_t k = 0; k < letters.size(); ++k) {
                    text += k == at ? run : "";
                    text += letters[k];
                }
                text += at == letters.size() ? run : "";
                ASSERT_TRUE(IsValidUtf8(text));
                std::string out = "x";
                AppendJsonString(out, text);
                ASSERT_EQ(out, "x" + EscapedByteByByte(text))
                    << "length " << length << " at " << at << " run of " << run.size();
            }
        }
    }
}

TEST(AppendOutcome, EveryTextAsItsOwnStringWhateverTheOthersHold) {
    // The answer's texts are checked as one object: a byte that is not text
    // in any of them, even one that would make a character with the next
    // text's first bytes, is replaced where it stands and nowhere else.
    const std::string cyrillic = "Рамка (600х400мм) - 10 шт.\r\n\"Ж\"";
    // In the second row one text ends in \xD0 and the next begins with \x96. Together they would
    // be a valid Ж, but a quote and a key stand between them in the answer, so each must be
    // replaced separately.
    const QuoteResult table[] = {
        {"1343", "1203", "1,23", cyrillic, cyrillic + "\r\nКонсультации"},
        {"1343", "1203", "1,23", "Рамка \xD0", "\x96 описание"},  // Ж cut in two across texts
        {"1", "2\xFF", "3", cyrillic, cyrillic},
        {"1", "2", "3", cyrillic, cyrillic + "\xED\xA0\x80"},  // a surrogate at the very end
        {"", "", "", "", ""},
    };
    for (const QuoteResult& r : table) {
        std::string expected = "x";
        // Each key brings its own punctuation, the opening brace or a comma, so joining key and
        // text in turn gives the whole object but for the closing brace. This also fixes the order
        // of the keys.
        for (const auto& [key, text] : {std::pair{"{\"UnitPriceText\":", &r.UnitPriceText},
                                        std::pair{",\"BatchPriceText\":", &r.BatchPriceText},
                                        std::pair{",\"WeightText\":", &r.WeightText},
                                        std::pair{",\"SummaryLine\":", &r.SummaryLine},
                                        std::pair{",\"DescriptionText\":", &r.DescriptionText}}) {
            expected += key;
            AppendJsonString(expected, *text);
        }
        expected += '}';
        std::string out = "x";
        AppendOutcome(out, QuoteOutcome(r));
        EXPECT_EQ(out, expected);
        // Skips the x put in front. The parse is an independent check that the replaced bytes left
        // valid JSON, since the expected text comes from the same escaping function.
        EXPECT_NO_THROW(std::ignore = nlohmann::json::parse(out.substr(1))) << out;
    }
}

TEST(ParseRequest, FieldsOfEachTabAndTheLastRepeatedKeyWins) {
    // The tab comes second on purpose: fields before it must be read as well. WidthText is given
    // twice, and the value 2 has to win.
    const auto frame = ParseRequest(
        R"({"Steklo":true,"tab":"frame","WidthText":"1","WidthText":"2","FrameBase":"None"})");
    // The result is nested: first a request or a parse error, then the kind of request. Both
    // layers are unwrapped, and the outer one is asserted first.
    ASSERT_TRUE(std::holds_alternative<QuoteRequest>(frame));
    const auto& f = std::get<FrameRequest>(std::get<QuoteRequest>(frame));
    EXPECT_EQ(f.WidthText, "2");
    // Left out of the line, so it takes the default of the request.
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
    // Not in the line either; the torn tab has its own default, 5.
    EXPECT_EQ(t.FramesText, "5");
}

// A shop that no build carries: the wire format writes the one it is handed.
const ShopSettings kOtherShop{"http://other.example", "ДРУГОЙ \"магазин\"", "o@other.example",
                              "+7 (111) 222-33-44", "Рамки \"Другие\""};

TEST(AnswerLine, MarksMalformedLinesOnly) {
    std::string out;
    // Starts as the opposite of what is expected, so the check fails if the call does not write
    // the flag. The second call below starts from false in the same way.
    bool malformed = true;
    AnswerLine(out, R"({"tab":"frame","QuantityText":"0"})", {",", kOtherShop}, malformed);
    EXPECT_FALSE(malformed);
    // A quantity of 0 is a well-formed request that gets a validation message, so the line does
    // not count as malformed. The carriage return at the end of the message appears as an escape.
    EXPECT_EQ(out, "{\"ValidationMessage\":\"Укажите количество рамок!\\r\"}");
    // Emptied so that the next check, which looks at the very start, sees the second answer only.
    out.clear();
    AnswerLine(out, R"({"tab":"frame")", {",", kOtherShop}, malformed);
    EXPECT_TRUE(malformed);
    // rfind with position 0 tests for a prefix. The byte offset after it is left open, so the
    // parser may report a different place without breaking the test.
    EXPECT_EQ(out.rfind("{\"error\":\"not valid JSON at byte ", 0), 0u) << out;
}

// One answerer keeps its parse buffer from line to line; what a longer
// line before left behind the end of the current one must never count.
TEST(LineAnswerer, AnswersEachLineAsAFreshOneWouldWhateverCameBefore) {
    const std::string full =
        R"({"tab":"frame","WidthText":"300","HeightText":"400","QuantityText":"2",)"
        R"("FrameMaterial":"Gold","FrameBase":"Orgalit","Steklo":true})";
    const QuoteContext context{",", kOtherShop};
    LineAnswerer kept;
    std::string warmUp;
    // Fills the kept buffer with a line twice as long as any that follows. Its own answer is not
    // looked at.
    kept.Answer(warmUp, full + full, context);
    // Going from long to short keeps stale bytes behind every line. With the last brace cut off,
    // the buffer may still hold that brace from the line before; if it counted, the line would
    // parse and keptMalformed would be false. Length 0 is not tried.
    for (std::size_t length = full.size(); length > 0; --length) {
        const std::string_view line = std::string_view(full).substr(0, length);
        std::string fromKept;
        std::string fromFresh;
        const bool keptMalformed = kept.Answer(fromKept, line, context);
        // A new answerer for each line has no earlier input, so it serves as the reference.
        const bool freshMalformed = LineAnswerer().Answer(fromFresh, line, context);
        ASSERT_EQ(fromKept, fromFresh) << "line: " << line;
        ASSERT_EQ(keptMalformed, freshMalformed) << "line: " << line;
        // The closing brace is the last byte of `full`, so every shorter prefix is incomplete and
        // must be malformed, while the full line must not be.
        ASSERT_EQ(keptMalformed, length != full.size()) << "line: " << line;
    }
}

TEST(AnswerLine, TheAnswerTextCarriesTheShopItIsHanded) {
    std::string out;
    bool malformed = true;
    AnswerLine(out, R"({"tab":"pocket"})", {".", kOtherShop}, malformed);
    EXPECT_FALSE(malformed);
    for (const std::string_view part :
         {"\"WeightText\":\"0.09\"", "по электронной почте: o@other.example\\r\\n",
          "по телефону: +7 (111) 222-33-44\\r\\n",
          "\\r\\nРамки \\\"Другие\\\" - ДРУГОЙ \\\"магазин\\\"\\r\\n\\r\\n"}) {
        EXPECT_NE(out.find(part), std::string::npos) << part << " in " << out;
    }
}

TEST(AnswerLine, AShopTextOrSeparatorThatIsNotTextStillGivesJson) {
    // The request's texts are JSON's, so text; what the caller hands over
    // need not be. Each byte that is not text comes out as U+FFFD.
    ShopSettings brokenPhone = kOtherShop;
    brokenPhone.ConsultPhone = "+7 \xFF";
    ShopSettings brokenName = kOtherShop;
    brokenName.ShopName = "\xD0Б";
    const std::pair<QuoteContext, std::pair<std::string, std::string>> table[] = {
        {{",", brokenPhone}, {"DescriptionText", "по телефону: +7 \xEF\xBF\xBD\r\n"}},
        {{",", brokenName}, {"DescriptionText", "\r\n\xEF\xBF\xBDБ - ДРУГОЙ"}},
        {{"\xD0", kOtherShop},
         {"WeightText",
          "0\xEF\xBF\xBD"
          "35"}},
    };
    for (const auto& [context, expected] : table) {
        std::string out;
        bool malformed = true;
        AnswerLine(out, R"({"tab":"torn","ColourWord":"серая"})", context, malformed);
        EXPECT_FALSE(malformed);
        ASSERT_TRUE(IsValidUtf8(out)) << out;
        const auto answer = nlohmann::json::parse(out);
        const auto& [key, part] = expected;
        EXPECT_NE(answer.at(key).get<std::string>().find(part), std::string::npos) << out;
        EXPECT_NE(answer.at("SummaryLine").get<std::string>().find("серая"), std::string::npos);
    }
}

TEST(AnswerLine, EveryRequestTextFromJsonIsTextSoEveryAnswerIs) {
    // Only the context's texts are checked before an answer is written as
    // it stands: a request's come from JSON. Escapes that make a control
    // character, a character beyond the BMP or a lone surrogate, and bytes
    // that are not text in the line, must each give an answer that is
    // well-formed JSON.
    const std::string_view lines[] = {
        R"({"tab":"torn","ColourWord":"\u0000\u001f"})",
        R"({"tab":"torn","ColourWord":"\ud83d\ude00 серая"})",
        R"({"tab":"torn","ColourWord":"\ud800"})",
        R"({"tab":"torn","ColourWord":"\udc00\ud800"})",
        R"({"tab":"frame","WidthText":"\ud83d"})",
        "{\"tab\":\"torn\",\"ColourWord\":\"\xED\xA0\x80\"}",  // a surrogate in UTF-8
        "{\"tab\":\"pocket\",\"WidthText\":\"2\xFF\"}",
    };
    for (const std::string_view line : lines) {
        std::string out;
        bool malformed = false;
        AnswerLine(out, line, {",", kOtherShop}, malformed);
        ASSERT_TRUE(IsValidUtf8(out)) << line;
        EXPECT_TRUE(nlohmann::json::accept(out)) << out;
    }
}

// A shop's settings as a settings file would give them.
ShopFile OtherShopFile(std::string contact, std::initializer_list<RateText> rates) {
    ShopFile file;
    file.Path = "/etc/other.toml";
    file.SiteBaseUrl = contact;
    file.SiteDisplayName = "ДРУГОЙ \"магазин\"";
    file.OrderMailbox = "o@other.example";
    file.ConsultPhone = "+7 (111) 222-33-44";
    file.ShopName = "Рамки\t\"Другие\"";
    file.Prices = std::get<PriceList>(PriceList::WithChanges(rates));
    return file;
}

// The settings' object with the rates left out, and the rates' object.
std::pair<std::string, nlohmann::ordered_json> SplitSettings(const std::string& out) {
    // The ordered variant keeps keys as they were written. The dump and the comparisons made with
    // it therefore notice a changed order, which plain nlohmann::json would sort away.
    const nlohmann::ordered_json whole = nlohmann::ordered_json::parse(out);
    nlohmann::ordered_json rest = whole;
    rest.erase("Prices");
    return {rest.dump(), whole.at("Prices")};
}

TEST(AppendSettings, WritesTheContactsEveryRateAndWhereEachCameFrom) {
    std::string out;
    AppendSettings(
        out, OtherShopFile("http://other.example", {{"frame.sheetPerSquareMetre", "123.45"}}));
    ASSERT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
    EXPECT_EQ(out.rfind("{\"SiteBaseUrl\":\"http://other.example\",\"SiteDisplayName\":"
                        "\"ДРУГОЙ \\\"магазин\\\"\",\"OrderMailbox\":\"o@other.example\","
                        "\"ConsultPhone\":\"+7 (111) 222-33-44\","
                        "\"ShopName\":\"Рамки\\t\\\"Другие\\\"\",\"DemonstrationBuild\":false,"
                        "\"File\":\"/etc/other.toml\",\"ContactsFrom\":\"file\",\"Prices\":{",
                        0),
              0u)
        << out;
    const nlohmann::ordered_json prices = SplitSettings(out).second;
    ASSERT_EQ(prices.size(), PriceList::Roles().size());
    std::size_t index = 0;
    for (const auto& [role, rate] : prices.items()) {
        // In the list's order, each with its text and origin.
        EXPECT_EQ(role, PriceList::Roles()[index++]);
        const bool changed = role == "frame.sheetPerSquareMetre";
        EXPECT_EQ(rate.at("Text"), changed ? "123.45" : *PriceList::BuiltIn().Text(role)) << role;
        EXPECT_EQ(rate.at("From"), changed ? "file" : "default") << role;
    }
}

TEST(AppendSettings, SaysDemonstrationWhileAnyContactIsAPlaceholder) {
    // The last two rows differ only in the site address, so one placeholder contact is enough to
    // turn the flag on. The first row takes its expectation from IsDemonstration, so it holds for
    // whatever contacts are built in.
    const struct {
        ShopFile shop;
        bool demonstration;
    } rows[] = {
        {BuiltInShop(), IsDemonstration(BuiltInShop().Shop())},
        {OtherShopFile("http://other.example", {}), false},
        {OtherShopFile("http://shop.example", {}), true},
    };
    for (const auto& row : rows) {
        std::string out;
        AppendSettings(out, row.shop);
        EXPECT_EQ(nlohmann::json::parse(out).at("DemonstrationBuild"), row.demonstration) << out;
    }
    std::string builtIn;
    AppendSettings(builtIn, BuiltInShop());
    const nlohmann::json settings = nlohmann::json::parse(builtIn);
    // Built-in settings come from no file, so the key is present with null, not left out or empty.
    EXPECT_TRUE(settings.at("File").is_null());
    EXPECT_EQ(settings.at("ContactsFrom"), "default");
}

TEST(ParseSettings, ReadsWhatAppendSettingsWrites) {
    for (const ShopFile& shop :
         {BuiltInShop(), OtherShopFile("http://other.example",
                                       {{"markup", "1.3333"}, {"torn.a2.framePrice", "0.015"}})}) {
        std::string written;
        AppendSettings(written, shop);
        const auto read = ParseSettings(written, "settings.json");
        ASSERT_TRUE(std::holds_alternative<ShopFile>(read)) << std::get<ShopFileFault>(read).Text();
        std::string again;
        AppendSettings(again, std::get<ShopFile>(read));
        // The file's name is the page's; the rest comes through unchanged.
        EXPECT_EQ(SplitSettings(again).second, SplitSettings(written).second);
        const ShopSettings a = std::get<ShopFile>(read).Shop();
        const ShopSettings b = shop.Shop();
        EXPECT_EQ(
            std::tie(a.SiteBaseUrl, a.SiteDisplayName, a.OrderMailbox, a.ConsultPhone, a.ShopName),
            std::tie(b.SiteBaseUrl, b.SiteDisplayName, b.OrderMailbox, b.ConsultPhone, b.ShopName));
    }
}

// Settings printed before the shop had a name of its own quote as they did,
// with the built-in name; a name given is the shop's, whatever its length.
TEST(ParseSettings, TakesTheShopsNameOrWithoutOneTheBuiltIn) {
    const std::string contacts =
        R"({"SiteBaseUrl":"http://a.example","SiteDisplayName":"a","OrderMailbox":"o@a.example",)"
        R"("ConsultPhone":"1")";
    const std::string longName(100000, 'x');
    const struct {
        std::string text;
        std::string name;
    } rows[] = {
        {contacts + "}", BuiltInShop().ShopName},
        {contacts + R"(,"ShopName":"Рамки \"Север\""})", "Рамки \"Север\""},
        {contacts + R"(,"ShopName":"Рамки\u0007\r\nСевер"})", "Рамки\a\r\nСевер"},
        {contacts + R"(,"ShopName":")" + longName + R"("})", longName},
        // A repeated key counts with its last value.
        {contacts + R"(,"ShopName":"","ShopName":"Б"})", "Б"},
    };
    for (const auto& row : rows) {
        const auto read = ParseSettings(row.text, "settings.json");
        ASSERT_TRUE(std::holds_alternative<ShopFile>(read)) << row.text;
        EXPECT_EQ(std::get<ShopFile>(read).ShopName, row.name);
    }
}

// A page's module makes its offers with the terms its settings.json
// carries: every term comes through, and settings printed before there
// were offers keep the defaults.
TEST(ParseSettings, CarriesTheOffersTerms) {
    ShopFile shop = OtherShopFile("http://other.example", {});
    shop.Offer = {7,
                  "10.5",
                  "ООО \"Рамки\"",
                  "7701234567",
                  "770101001",
                  "Адрес\nвторая строка",
                  "Срок — 5 дней"};
    std::string written;
    AppendSettings(written, shop);
    EXPECT_EQ(nlohmann::json::parse(written).at("Offer"),
              nlohmann::json::parse(R"({"ValidDays":7,"Vat":"10.5","LegalName":"ООО \"Рамки\"",)"
                                    R"("Inn":"7701234567","Kpp":"770101001",)"
                                    R"("Address":"Адрес\nвторая строка","Note":"Срок — 5 дней"})"));
    const auto read = ParseSettings(written, "settings.json");
    ASSERT_TRUE(std::holds_alternative<ShopFile>(read)) << std::get<ShopFileFault>(read).Text();
    EXPECT_EQ(std::get<ShopFile>(read).Offer, shop.Offer);

    std::string none;
    AppendSettings(none, BuiltInShop());
    EXPECT_EQ(nlohmann::json::parse(none).at("Offer").at("Vat"), "none");
    const std::string contacts =
        R"({"SiteBaseUrl":"http://a.example","SiteDisplayName":"a","OrderMailbox":"o@a.example",)"
        R"("ConsultPhone":"1")";
    OfferTerms some;
    some.VatPercent = "22";
    const struct {
        std::string text;
        OfferTerms expected;
    } rows[] = {
        {contacts + "}", OfferTerms{}},
        {contacts + R"(,"Offer":{}})", OfferTerms{}},
        {contacts + R"(,"Offer":{"Vat":"22"}})", some},
        {contacts + R"(,"Offer":{"Vat":"10","Vat":"22"}})", some},
    };
    for (const auto& row : rows) {
        const auto again = ParseSettings(row.text, "settings.json");
        ASSERT_TRUE(std::holds_alternative<ShopFile>(again)) << row.text;
        EXPECT_EQ(std::get<ShopFile>(again).Offer, row.expected) << row.text;
    }
}

TEST(ParseSettings, TakesARepeatedKeysLastValueAndAByteOrderMark) {
    std::string written;
    AppendSettings(written, OtherShopFile("http://other.example", {{"markup", "1.3333"}}));
    // The 10 is the length of "Prices":{ with its quotes, colon and brace, so that piece is
    // swapped for itself plus a markup of 7. The rate's original 1.3333 follows later and must
    // win. In the last row a length of 0 makes replace insert the extra address in front of the
    // real one.
    const struct {
        std::string text;
        std::string expected;  // the settings read, as AppendSettings writes them
    } rows[] = {
        {"\xEF\xBB\xBF" + written, written},
        // The same rate twice: the last one is the file's.
        {std::string(written).replace(written.find(R"("Prices":{)"), 10,
                                      R"("Prices":{"markup":{"Text":"7"},)"),
         written},
        {std::string(written).replace(written.find(R"("SiteBaseUrl")"), 0,
                                      R"("SiteBaseUrl":"http://first.example",)"),
         written},
    };
    for (const auto& row : rows) {
        const auto read = ParseSettings(row.text, "settings.json");
        ASSERT_TRUE(std::holds_alternative<ShopFile>(read)) << row.text;
        std::string again;
        AppendSettings(again, std::get<ShopFile>(read));
        EXPECT_EQ(SplitSettings(again).second, SplitSettings(row.expected).second) << row.text;
        // The rates alone would not show which address was kept, so it is checked separately;
        // first.example must have been overridden.
        EXPECT_EQ(std::get<ShopFile>(read).SiteBaseUrl, "http://other.example") << row.text;
    }
}

TEST(ParseSettings, RefusesWhatIsNotWholeSettings) {
    const std::string contacts =
        R"("SiteBaseUrl":"http://a.example","SiteDisplayName":"a","OrderMailbox":"o@a.example","ConsultPhone":"1")";
    const struct {
        std::string text;
        std::string fault;
    } rows[] = {
        {"not json", "settings.json: is not a JSON object of settings"},
        {"[1]", "settings.json: is not a JSON object of settings"},
        {R"({"SiteBaseUrl":"http://a.example"})",
         "settings.json: SiteDisplayName: must be a text, not empty"},
        {"{" + contacts + R"(,"Prices":[]})",
         "settings.json: Prices: must be an object of rates by role"},
        {"{" + contacts + R"(,"Prices":{"markup":1.2}})",
         "settings.json: Prices.markup: must be {\"Text\": a decimal in quotes}"},
        {"{" + contacts + R"(,"Prices":{"markup":{"Text":"-1"}}})",
         "settings.json: Prices.markup: " +
             RateFault{RateFault::Kind::NotADecimal, "markup"}.Message()},
        {"{" + contacts + R"(,"Prices":{"no.such":{"Text":"1"}}})",
         "settings.json: Prices.no.such: " +
             RateFault{RateFault::Kind::UnknownRole, "no.such"}.Message()},
        // A repeated key counts with its last value.
        {"{" + contacts + R"(,"ConsultPhone":""})",
         "settings.json: ConsultPhone: must be a text, not empty"},
        // The name may be left out, but not given empty or as no text.
        {"{" + contacts + R"(,"ShopName":""})",
         "settings.json: ShopName: must be a text, not empty"},
        {"{" + contacts + R"(,"ShopName":7})",
         "settings.json: ShopName: must be a text, not empty"},
        {"{" + contacts + R"(,"ShopName":null})",
         "settings.json: ShopName: must be a text, not empty"},
        {"{" + contacts + R"(,"Prices":{"markup":{"Text":"1.2"},"markup":{"Text":"x"}}})",
         "settings.json: Prices.markup: " +
             RateFault{RateFault::Kind::NotADecimal, "markup"}.Message()},
        {"{" + contacts + R"(,"Offer":[]})",
         "settings.json: Offer: must be an object of the offer's terms"},
        {"{" + contacts + R"(,"Offer":{"ValidDays":0}})",
         "settings.json: Offer.ValidDays: must be a whole number of days from 1 to 3650"},
        {"{" + contacts + R"(,"Offer":{"ValidDays":"30"}})",
         "settings.json: Offer.ValidDays: must be a whole number of days from 1 to 3650"},
        {"{" + contacts + R"(,"Offer":{"Vat":22}})", "settings.json: Offer.Vat: must be a text"},
        {"{" + contacts + R"(,"Offer":{"Vat":"100"}})",
         "settings.json: Offer.Vat: " + *VatRateFault("100")},
        {"{" + contacts + R"(,"Offer":{"Inn":"12"}})",
         "settings.json: Offer.Inn: an INN is 10 or 12 digits"},
        {"{" + contacts + R"(,"Offer":{"Discount":"5"}})",
         "settings.json: Offer.Discount: is not one of the offer's terms"},
        // Of two faulty rates the first by role in byte order is named,
        // whatever the file's order.
        {"{" + contacts + R"(,"Prices":{"no.such":{"Text":"1"},"markup":{"Text":"-1"}}})",
         "settings.json: Prices.markup: " +
             RateFault{RateFault::Kind::NotADecimal, "markup"}.Message()},
    };
    for (const auto& row : rows) {
        const auto read = ParseSettings(row.text, "settings.json");
        ASSERT_TRUE(std::holds_alternative<ShopFileFault>(read)) << row.text;
        EXPECT_EQ(std::get<ShopFileFault>(read).Text(), row.fault);
    }
}

TEST(ParseRequest, RefusesALineOverTheLimitByItsLength) {
    // Valid JSON apart from its size, as spaces may stand before the closing brace. The opening
    // part has 14 bytes and the brace is one more, so the line is kMaxLineBytes + 15 bytes long
    // and only its length can be the reason to refuse it.
    const std::string line = R"({"tab":"frame")" + std::string(kMaxLineBytes, ' ') + "}";
    const auto parsed = ParseRequest(line);
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed));
    // The message names the limit, not the length of this line.
    EXPECT_EQ(std::get<ParseError>(parsed).Message, TooLongMessage(kMaxLineBytes));
}

// What the splitter hands on, written as one text: each line as it is, a
// line over the limit as "<too long>".
std::vector<std::string> SplitInPieces(std::string_view input, std::size_t pieceSize,
                                       std::size_t maxLine) {
    std::vector<std::string> lines;
    // Dereferences without a check, so it must only be called with a line that is there; both
    // calls below test that first. The text is copied into a string, so the result does not depend
    // on the splitter's buffer.
    const auto take = [&](const std::optional<Line>& line) {
        lines.push_back(line->tooLong ? "<too long>" : std::string(line->text));
    };
    LineSplitter splitter(maxLine);
    for (std::size_t at = 0; at < input.size(); at += pieceSize) {
        // substr shortens the last piece to what is left, so the piece size need not divide the
        // input.
        splitter.Feed(input.substr(at, pieceSize));
        // One piece may complete several lines or none, so Next is called until it has nothing
        // more before the next Feed.
        while (const auto line = splitter.Next()) {
            take(line);
        }
    }
    // Hands out a last line that no line break ended. For "a\nb" the loop yields a, and b comes
    // only from here.
    if (const auto line = splitter.Finish()) {
        take(line);
    }
    return lines;
}

TEST(LineSplitter, SameLinesHoweverTheInputIsCutIntoPieces) {
    constexpr std::size_t kMax = 8;
    const std::string bom = "\xEF\xBB\xBF";
    // The limit is 8. In the row 12345678\r\r\n only the second CR belongs to the break, so the
    // first makes nine bytes and the line is too long, while 12345678\r\n just fits. Empty lines
    // are dropped, and an overlong line gives one entry however long it is.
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
        // Starts with single bytes, which cuts every mark and line break apart, and ends with the
        // whole input in one piece. The + 1 makes the loop run once for the empty input too, which
        // would otherwise never be checked.
        for (std::size_t piece = 1; piece <= row.input.size() + 1; ++piece) {
            // PrintToString makes control bytes and broken UTF-8 readable in the failure message.
            EXPECT_EQ(SplitInPieces(row.input, piece, kMax), row.lines)
                << testing::PrintToString(row.input) << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace framecalc::jsonl
