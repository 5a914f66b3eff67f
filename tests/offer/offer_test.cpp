// The offer's numbers as a customer reads them: amounts and weights as
// Russian documents write them, the tax line to the kopeck, dates across
// months, years and leap days, numbers that tell offers apart, each line
// priced as the engine prices it, and every refusal naming what is wrong.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "offer/offer.h"
#include "offer/offer_document.h"
#include "protocol/jsonl.h"
#include "protocol/shop_file.h"

namespace framecalc::offer {
namespace {

// Takes a shop's settings and an order's JSON through to a priced offer, its JSON and its HTML,
// then reads that JSON back. Shop() builds settings on top of BuiltInShop(), and OfferOf() reads a
// request and prices it at one fixed day and random value, so two results can be compared byte for
// byte. Reading and pricing each return a variant holding a result or a refusal, and the tests
// assert which one it is before taking it out. Cases come from tables of rows, edited copies of
// one good offer, and random orders from a fixed seed.
const std::string kNbsp = "\u00A0";

// "1~234" stands for 1 234 with a no-break space.
std::string Nb(std::string text) {
    // The search resumes at the replaced spot, not past it. That still ends, because the no-break
    // space put there contains no tilde: "1~000~000,00" takes two rounds.
    for (std::size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at)) {
        text.replace(at, 1, kNbsp);
    }
    return text;
}

// One count of hundredths feeds both functions, and the two texts differ only in the rouble
// suffix. The rows sit on either side of each change in form: 99 still needs a leading zero, 99999
// has no group separator and 100000 is the first to get one. The last row is the largest amount an
// offer may hold, 9007199254740991 hundredths, where a detour through floating point could lose
// the last kopeck.
TEST(OfferAmounts, RoublesAndKilogramsAsRussianDocumentsWriteThem) {
    const struct {
        std::int64_t hundredths;
        const char* roubles;  // ~ stands for a no-break space
        const char* kilograms;
    } rows[] = {
        {0, "0,00~руб.", "0,00"},
        {1, "0,01~руб.", "0,01"},
        {99, "0,99~руб.", "0,99"},
        {999, "9,99~руб.", "9,99"},
        {1000, "10,00~руб.", "10,00"},
        {1234567, "12~345,67~руб.", "12~345,67"},
        {99900, "999,00~руб.", "999,00"},
        {99999, "999,99~руб.", "999,99"},
        {100000, "1~000,00~руб.", "1~000,00"},
        {123456700, "1~234~567,00~руб.", "1~234~567,00"},
        {123456789, "1~234~567,89~руб.", "1~234~567,89"},
        {100000000, "1~000~000,00~руб.", "1~000~000,00"},
        {kMaxOfferAmount, "90~071~992~547~409,91~руб.", "90~071~992~547~409,91"},
    };
    for (const auto& row : rows) {
        // Names the failing row in the output, since the rows share the same two assertions.
        SCOPED_TRACE(row.hundredths);
        EXPECT_EQ(RoubleAmount(row.hundredths), Nb(row.roubles));
        EXPECT_EQ(KilogramAmount(row.hundredths), Nb(row.kilograms));
    }
}

// total × rate ÷ (100 + rate) in kopecks, halves up; the expected values
// from exact fractions (Python's Fraction).
TEST(OfferAmounts, TheTaxLineIsExactToTheKopeckHalvesUp) {
    // The total here is in whole roubles, unlike the hundredths of the test above: 20000 at 22 is
    // 20000 × 22 ÷ 122 = 3606.557 roubles, written 3 606,56. An empty rate means no tax. The rate
    // is text with a point, printed with a comma and without trailing zeros, so "10.50" reads 10,5
    // and "22.0" reads 22. The row of 3 at 60 tells halves-up from halves-to-even: 112.5 kopecks
    // must become 113, not 112. With the largest total, the product of total, scaled rate and 100
    // no longer fits 64 bits.
    const struct {
        std::int64_t total;
        const char* rate;
        const char* text;  // ~ stands for a no-break space
    } rows[] = {
        {20000, "", "Без НДС"},
        {20000, "22", "В том числе НДС 22~%: 3~606,56~руб."},  // 3606.557...
        {20210, "22", "В том числе НДС 22~%: 3~644,43~руб."},  // 3644.426...
        {1, "60", "В том числе НДС 60~%: 0,38~руб."},          // 37.5 kopecks: up
        {3, "60", "В том числе НДС 60~%: 1,13~руб."},          // 112.5 kopecks: up
        {0, "22", "В том числе НДС 22~%: 0,00~руб."},
        {999, "20", "В том числе НДС 20~%: 166,50~руб."},
        {100, "10.5", "В том числе НДС 10,5~%: 9,50~руб."},  // 9.502...
        {100, "10.50", "В том числе НДС 10,5~%: 9,50~руб."},
        {100, "22.0", "В том числе НДС 22~%: 18,03~руб."},
        {1234567, "22", "В том числе НДС 22~%: 222~626,84~руб."},
        {kMaxOfferAmount, "99.9999", "В том числе НДС 99,9999~%: 4~503~597~375~569~555,91~руб."},
        {kMaxOfferAmount, "0.0001", "В том числе НДС 0,0001~%: 9~007~190~247,55~руб."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.total) + " at " + row.rate);
        EXPECT_EQ(VatText(row.total, row.rate), Nb(row.text));
    }
}

// The rows cover the Gregorian leap rule in its three forms: 2028 has a 29 February, 2100 has none
// although it divides by four, and 2000 has one because it divides by 400. The longest step
// crosses three leap days: ten years from 2027-01-04 are 3653 days, so 3650 days end three days
// short, on 2037-01-01. Zero days must give the same date back.
TEST(OfferDates, DaysAcrossMonthsYearsAndLeapDays) {
    const struct {
        CivilDate from;
        int days;
        CivilDate to;
    } rows[] = {
        {{2027, 1, 4}, 30, {2027, 2, 3}},   {{2027, 1, 31}, 1, {2027, 2, 1}},
        {{2026, 12, 31}, 1, {2027, 1, 1}},  {{2026, 12, 15}, 30, {2027, 1, 14}},
        {{2027, 2, 28}, 1, {2027, 3, 1}},   {{2028, 2, 28}, 1, {2028, 2, 29}},
        {{2028, 2, 29}, 1, {2028, 3, 1}},   {{2100, 2, 28}, 1, {2100, 3, 1}},
        {{2000, 2, 28}, 1, {2000, 2, 29}},  {{2028, 2, 29}, 365, {2029, 2, 28}},
        {{2027, 1, 4}, 3650, {2037, 1, 1}}, {{2027, 4, 30}, 1, {2027, 5, 1}},
        {{2027, 1, 4}, 0, {2027, 1, 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(IsoDate(row.from) + " + " + std::to_string(row.days));
        EXPECT_EQ(AddDays(row.from, row.days), row.to);
    }
    // Both forms pad the day and month to two digits, which the fourth of January shows.
    EXPECT_EQ(IsoDate({2027, 1, 4}), "2027-01-04");
    EXPECT_EQ(RussianDate({2027, 1, 4}), "04.01.2027");
    EXPECT_EQ(IsoDate({2028, 12, 31}), "2028-12-31");
    EXPECT_EQ(RussianDate({2028, 2, 29}), "29.02.2028");
}

// The text must have exactly the ten-character form and also name a day that exists. So 29
// February passes for 2028 and fails for 2027, while a one-digit month, a trailing space or
// slashes fail although a person could read them. A text that fails gives nullopt, not the nearest
// valid day.
TEST(OfferDates, AFixedDayIsReadOnlyAsAnIsoDateOfTheCalendar) {
    const struct {
        const char* text;
        std::optional<CivilDate> day;
    } rows[] = {
        {"2027-01-04", CivilDate{2027, 1, 4}},
        {"2028-02-29", CivilDate{2028, 2, 29}},
        {"2027-02-29", std::nullopt},
        {"2027-13-01", std::nullopt},
        {"2027-00-10", std::nullopt},
        {"2027-01-32", std::nullopt},
        {"2027-1-04", std::nullopt},
        {"20270104", std::nullopt},
        {"2027-01-04 ", std::nullopt},
        {"2027/01/04", std::nullopt},
        {"", std::nullopt},
        {"abcd-ef-gh", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseIsoDate(row.text), row.day);
    }
}

TEST(OfferNumbers, TheDayAndSixLettersThatTellOffersApart) {
    // The class holds 32 characters, the digits and the letters without I, L, O and U, so each
    // letter carries five bits and six carry thirty. regex_match demands that the whole number
    // fit, so an extra character at either end fails too.
    const std::regex form("20270104-[0-9A-HJKMNP-TV-Z]{6}");
    // The C++ standard fixes the sequence this generator yields for a seed, so the 10,000 numbers
    // are the same on each run and platform, and the count checked below can be exact.
    std::mt19937_64 random(20270104);
    std::set<std::string> numbers;
    for (int i = 0; i < 10000; ++i) {
        const std::string number = OfferNumber({{2027, 1, 4}, random()});
        ASSERT_TRUE(std::regex_match(number, form)) << number;
        numbers.insert(number);
    }
    // Six letters hold 2^30 numbers a day: 10,000 random ones collide
    // once in twenty runs of other seeds, never for this one.
    EXPECT_EQ(numbers.size(), 10000u);
    // The day is the shop's.
    EXPECT_EQ(OfferNumber({{2028, 2, 29}, 0}), "20280229-000000");
    // The same moment gives the same number, as a test of a fixed clock needs.
    EXPECT_EQ(OfferNumber({{2027, 1, 4}, 12345}), OfferNumber({{2027, 1, 4}, 12345}));
}

// An empty rate makes an offer without tax, and 30 days from the fixed 4 January make it valid
// until 3 February. Tests that expect other figures pass their own values.
ShopFile Shop(std::string vat = "", int validDays = 30) {
    ShopFile shop = BuiltInShop();
    shop.Offer.VatPercent = std::move(vat);
    shop.Offer.ValidDays = validDays;
    shop.Offer.LegalName = "ООО «Рамки»";
    shop.Offer.Inn = "7701234567";
    return shop;
}

// Reads and prices in one call and passes on a refusal from either step, so a caller can't tell
// which of the two refused except by the message. The moment is fixed: all thirty low bits of the
// random value are set, which makes the offer's number 20270104-ZZZZZZ each time. Because of this,
// two offers made from equal requests and shops can be compared whole.
std::variant<Offer, OfferRefusal> OfferOf(std::string_view json, const ShopFile& shop = Shop(),
                                          std::string_view separator = ",") {
    auto read = ReadOfferRequest(json);
    if (auto* refused = std::get_if<OfferRefusal>(&read)) {
        return *refused;
    }
    return MakeOffer(std::get<OfferRequest>(read), shop, separator, {{2027, 1, 4}, 0x3FFFFFFF});
}

// Three worked quotes (tests/data/quotes.txt), one in hexadecimal, as the
// window reads a quantity.
const std::string kBasket =
    R"({"Lines":[)"
    R"({"tab":"frame","WidthText":"600","HeightText":"400","QuantityText":"10",)"
    R"("FrameMaterial":"Silver","FrameBase":"Plastic4","Steklo":true},)"
    R"({"tab":"pocket","WidthText":"210","HeightText":"297","QuantityText":"$14",)"
    R"("PocketKind":"Deep"},)"
    R"({"tab":"pocket","PocketMounting":"Holders","QuantityText":"10"}],)"
    R"("Customer":{"Name":"Анна","Phone":"+7 900 000-00-00","Comment":"к 1 сентября"}})";

// The line total must be the rounded unit price that the customer sees, times the quantity, so the
// printed figures multiply out: 339 × 20 = 6780. Weights follow the same rule in hundredths of a
// kilogram: 0,29 × 20 = 5,80, held as 580. The order's totals are sums of these lines: 13430 +
// 6780 + 1170 = 21380 roubles and 1390 + 580 + 90 = 2060 hundredths.
TEST(MakeOffer, EachLineIsItsQuantityTimesThePricePerUnitAtIt) {
    const auto made = OfferOf(kBasket, Shop("22", 14));
    // GoogleTest evaluates the streamed text only when the assertion fails, so
    // std::get<OfferRefusal> isn't reached, and can't throw, while the variant holds an offer.
    ASSERT_TRUE(std::holds_alternative<Offer>(made)) << std::get<OfferRefusal>(made).Message;
    const Offer& offer = std::get<Offer>(made);
    const struct {
        const char* batchPrice;
        const char* weight;
        std::int64_t quantity, total, weightHundredths;
    } lines[] = {
        {"1343", "1,39", 10, 13430, 1390},
        {"339", "0,29", 20, 6780, 580},
        {"117", "0,09", 10, 1170, 90},
    };
    ASSERT_EQ(offer.Lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(offer.Lines[i].Answer.BatchPriceText, lines[i].batchPrice);
        EXPECT_EQ(offer.Lines[i].Answer.WeightText, lines[i].weight);
        EXPECT_EQ(offer.Lines[i].Quantity, lines[i].quantity);
        EXPECT_EQ(offer.Lines[i].LineTotal, lines[i].total);
        EXPECT_EQ(offer.Lines[i].LineWeightHundredths, lines[i].weightHundredths);
    }
    EXPECT_EQ(offer.Total, 21380);
    EXPECT_EQ(offer.TotalWeightHundredths, 2060);
    EXPECT_EQ(offer.VatText, Nb("В том числе НДС 22~%: 3~855,41~руб."));  // 3855.4098...
    EXPECT_EQ(offer.Date, (CivilDate{2027, 1, 4}));
    // This shop's offers hold for 14 days, so the last day is 4 + 14 = 18 January.
    EXPECT_EQ(offer.ValidUntil, (CivilDate{2027, 1, 18}));
    EXPECT_EQ(offer.Number, "20270104-ZZZZZZ");
    EXPECT_EQ(offer.Customer.Name, "Анна");
    EXPECT_EQ(offer.Customer.Comment, "к 1 сентября");
    // A customer field that the request leaves out is an empty text, not a refusal.
    EXPECT_EQ(offer.Customer.Email, "");

    // Each line's answer is the one --jsonl gives for it.
    const auto withoutTax = OfferOf(kBasket, Shop());
    ASSERT_TRUE(std::holds_alternative<Offer>(withoutTax));
    EXPECT_EQ(std::get<Offer>(withoutTax).VatText, "Без НДС");
    EXPECT_EQ(std::get<Offer>(withoutTax).ValidUntil, (CivilDate{2027, 2, 3}));
    jsonl::LineAnswerer answerer;
    const ShopFile shop = Shop();
    const nlohmann::json basket = nlohmann::json::parse(kBasket);
    for (std::size_t i = 0; i < 3; ++i) {
        std::string answer;
        // The line is dumped from the parsed basket, so the answerer gets the same keys and values
        // that the offer was made from. The separator and shop must also match those of the offer,
        // or the texts could differ for reasons unrelated to pricing.
        answerer.Answer(answer, basket["Lines"][i].dump(), {",", shop.Shop()});
        const QuoteResult& r = std::get<Offer>(withoutTax).Lines[i].Answer;
        // Comparing parsed objects ignores the order of keys but not their set: a key more or
        // fewer than these five in the answer fails.
        EXPECT_EQ(nlohmann::json::parse(answer),
                  (nlohmann::json{{"UnitPriceText", r.UnitPriceText},
                                  {"BatchPriceText", r.BatchPriceText},
                                  {"WeightText", r.WeightText},
                                  {"SummaryLine", r.SummaryLine},
                                  {"DescriptionText", r.DescriptionText}}));
    }
}

// The weight's separator is the one the answers are written with.
TEST(MakeOffer, TheWeightIsReadWithTheAnswersSeparator) {
    // The middle dot takes two bytes in UTF-8, so reading the weight back can't assume a separator
    // of one character. The total must be 2060 with each of the three, since the separator changes
    // how a weight is written and not what it is.
    for (const char* separator : {",", ".", "·"}) {
        const auto made = OfferOf(kBasket, Shop(), separator);
        ASSERT_TRUE(std::holds_alternative<Offer>(made))
            << separator << ": " << std::get<OfferRefusal>(made).Message;
        EXPECT_EQ(std::get<Offer>(made).TotalWeightHundredths, 2060) << separator;
    }
}

TEST(OfferJson, CarriesEveryLineTotalsShopAndCustomer) {
    const ShopFile shop = Shop("10.5");
    const auto made = OfferOf(kBasket, shop);
    ASSERT_TRUE(std::holds_alternative<Offer>(made));
    std::string out;
    AppendOfferJson(out, std::get<Offer>(made), shop);
    // The offer has to stay on one line of text.
    EXPECT_EQ(out.find('\n'), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(out);
    EXPECT_EQ(json["Number"], "20270104-ZZZZZZ");
    EXPECT_EQ(json["Date"], "2027-01-04");
    EXPECT_EQ(json["ValidUntil"], "2027-02-03");
    EXPECT_EQ(json["Total"], 21380);
    // Checked apart from the value because nlohmann compares an integer and a floating-point
    // number by value, so 21380.0 would pass the equality above.
    EXPECT_TRUE(json["Total"].is_number_integer());
    EXPECT_EQ(json["VatText"], Nb("В том числе НДС 10,5~%: 2~031,58~руб."));  // 2031.583...
    // Weights as numbers with their two decimals, as the documents show them.
    EXPECT_NE(out.find(R"("TotalWeight":20.60,)"), std::string::npos) << out;
    // Searched for in the raw text because parsing would turn 0.90 into 0.9 and lose the zero. The
    // closing brace in the pattern also fixes LineWeight as the last member of its line.
    EXPECT_NE(out.find(R"("LineWeight":0.90})"), std::string::npos) << out;
    ASSERT_EQ(json["Lines"].size(), 3u);
    // Quantity is the number as read, while the line's Request, checked below, keeps the
    // customer's "$14".
    EXPECT_EQ(json["Lines"][1]["Quantity"], 20);
    EXPECT_EQ(json["Lines"][1]["LineTotal"], 6780);
    EXPECT_EQ(json["Lines"][1]["BatchPriceText"], "339");
    EXPECT_EQ(json["Lines"][1]["SummaryLine"], std::get<Offer>(made).Lines[1].Answer.SummaryLine);
    EXPECT_EQ(json["Shop"]["LegalName"], "ООО «Рамки»");
    EXPECT_EQ(json["Shop"]["Inn"], "7701234567");
    EXPECT_EQ(json["Shop"]["Kpp"], "");
    EXPECT_EQ(json["Shop"]["ShopName"], shop.ShopName);
    EXPECT_EQ(json["Shop"]["OrderMailbox"], shop.OrderMailbox);
    EXPECT_EQ(json["Customer"]["Phone"], "+7 900 000-00-00");
    EXPECT_EQ(json["Customer"]["Organisation"], "");
    // Each line's request, whole, reads back as the same request: an offer
    // made again from the JSON's requests is the same offer.
    nlohmann::json again{{"Lines", nlohmann::json::array()}, {"Customer", json["Customer"]}};
    for (const auto& line : json["Lines"]) {
        again["Lines"].push_back(line["Request"]);
    }
    // The stored request is fuller than the one sent: PocketMounting and MountingApplies weren't
    // in the basket's second line and appear here with the values the reader settled on. Texts
    // such as "$14" stay as typed.
    EXPECT_EQ(json["Lines"][1]["Request"],
              nlohmann::json::parse(R"({"tab":"pocket","WidthText":"210","HeightText":"297",)"
                                    R"("QuantityText":"$14","PocketKind":"Deep",)"
                                    R"("PocketMounting":"Tape","MountingApplies":false})"));
    // Works because OfferOf uses the same day and random value again. The number and dates then
    // agree, and the comparison below can cover the whole text.
    const auto remade = OfferOf(again.dump(), shop);
    ASSERT_TRUE(std::holds_alternative<Offer>(remade));
    std::string remadeOut;
    AppendOfferJson(remadeOut, std::get<Offer>(remade), shop);
    EXPECT_EQ(remadeOut, out);
}

// Lines are counted from one, which leaves zero free to mean the order as a whole. In that case
// the "Line" key is left out and not written as 0.
TEST(OfferJson, ARefusalNamesItsLine) {
    std::string line;
    AppendRefusalJson(line, {3, "позиция 3: Укажите количество рамок!"});
    EXPECT_EQ(line, R"({"error":"позиция 3: Укажите количество рамок!","Line":3})");
    std::string whole;
    AppendRefusalJson(whole, {0, "в заказе нет ни одной позиции"});
    EXPECT_EQ(whole, R"({"error":"в заказе нет ни одной позиции"})");
}

// Joins copies of one line with commas and leaves none at the end, which JSON wouldn't accept. A
// count of zero gives an empty text.
std::string Lines(std::size_t count, const std::string& line) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines += (i == 0 ? "" : ",") + line;
    }
    return lines;
}

// Each row is a complete request, and the line number expected is zero when the fault belongs to
// the order as a whole. The limits are tried just past their edge where that is cheap: 1,001 lines
// against 1,000, and sides of 46341, whose square 2147488281 is the first to exceed 2^31 − 1.
TEST(OfferRefusals, EachSaysWhatIsWrongAndWhichLine) {
    const std::string frame = R"({"tab":"frame"})";
    // Each such line passes on its own. A thousand of them, the most an order may have, push only
    // the sum over the limit, which is why that row expects line zero and a message about the
    // order.
    const std::string big =
        R"({"tab":"frame","WidthText":"5000","HeightText":"5000","QuantityText":"2147483647"})";
    const struct {
        const char* name;
        std::string json;
        std::size_t line;
        // Only the beginning is compared, since the rest may be the JSON parser's own words or
        // further digits of a price.
        std::string message;  // its beginning
    } rows[] = {
        {"not JSON", "{\"Lines\":[", 0, "заказ — не JSON: "},
        {"not UTF-8", "{\"Lines\":[{\"tab\":\"frame\",\"WidthText\":\"\xFF\"}]}", 0,
         "заказ — не JSON: "},
        {"not an object", "[" + frame + "]", 0,
         "заказ должен быть объектом JSON с ключом «Lines», а не список"},
        {"no lines", R"({"Customer":{}})", 0, "в заказе нет ни одной позиции"},
        {"empty lines", R"({"Lines":[]})", 0, "в заказе нет ни одной позиции"},
        {"lines not a list", R"({"Lines":{"tab":"frame"}})", 0,
         "«Lines» должен быть списком позиций, а не объект"},
        {"1,001 lines", "{\"Lines\":[" + Lines(1001, frame) + "]}", 0,
         "позиций в заказе: 1001, а можно не более 1000"},
        {"a line the reader refuses", "{\"Lines\":[" + Lines(2, frame) + R"(,{"tab":"shelf"}]})", 3,
         R"(позиция 3: unknown value "shelf" for key "tab" (expected "frame", "pocket" or "torn"))"},
        {"a line with an unknown key",
         R"({"Lines":[{"tab":"frame"},{"tab":"pocket","Colour":"red"}]})", 2,
         R"(позиция 2: unknown key "Colour" for tab "pocket")"},
        {"a line that is not an object", R"({"Lines":[{"tab":"frame"},"frame"]})", 2,
         "позиция 2: позиция должна быть объектом JSON, а не строка"},
        {"a line the engine refuses",
         R"({"Lines":[{"tab":"frame"},{"tab":"frame","WidthText":"10","QuantityText":"0"}]})", 2,
         "позиция 2: Ширина рамки не менее 50мм! Укажите количество рамок!"},
        {"a customer field of 10 MB",
         "{\"Lines\":[" + frame + "],\"Customer\":{\"Comment\":\"" + std::string(10 << 20, 'x') +
             "\"}}",
         0, "поле «Customer.Comment» длиннее 4096 байт"},
        {"a customer field that is a number",
         "{\"Lines\":[" + frame + R"(],"Customer":{"Phone":79000000000}})", 0,
         "поле «Customer.Phone» должно быть строкой, а не число"},
        {"an unknown customer field", "{\"Lines\":[" + frame + R"(],"Customer":{"Fax":"1"}})", 0,
         "неизвестное поле покупателя «Fax» (бывают Name, Organisation, Phone, Email, Comment)"},
        {"a customer that is no object", "{\"Lines\":[" + frame + R"(],"Customer":"Анна"})", 0,
         "«Customer» должен быть объектом с полями покупателя, а не строка"},
        {"an unknown key", "{\"Lines\":[" + frame + R"(],"Discount":5})", 0,
         "неизвестный ключ заказа «Discount» (бывают «Lines» и «Customer»)"},
        // Sizes beyond what the window takes wrap around in 32 bits, as the
        // original's arithmetic does: a price that no offer can carry.
        {"a line's total beyond 2^53",
         "{\"Lines\":[" + frame + "," +
             R"({"tab":"frame","WidthText":"9999999","HeightText":"9999999",)" +
             R"("QuantityText":"2147483647"}]})",
         2, "позиция 2: сумма позиции слишком велика для предложения"},
        {"a price written negative",
         R"({"Lines":[{"tab":"frame","WidthText":"46341","HeightText":"46341"}]})", 1,
         "позиция 1: цена «-966"},
        {"a total beyond 2^53", "{\"Lines\":[" + Lines(1000, big) + "]}", 0,
         "сумма заказа слишком велика для предложения"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto made = OfferOf(row.json);
        ASSERT_TRUE(std::holds_alternative<OfferRefusal>(made));
        const OfferRefusal& refusal = std::get<OfferRefusal>(made);
        EXPECT_EQ(refusal.Line, row.line);
        // substr cuts to what is there when the refusal is shorter than expected, so a short
        // message fails the comparison and doesn't throw.
        EXPECT_EQ(refusal.Message.substr(0, row.message.size()), row.message) << refusal.Message;
    }
}

// Random texts a shop or customer may type: quotes, backslashes, control
// characters, Cyrillic and emoji, which the JSON must escape and give back.
std::string RandomText(std::mt19937_64& random) {
    // Each piece is whole, valid UTF-8, so any joining of them is valid too and the reader has no
    // ground to refuse the text. "\x01" has no short escape in JSON, "<b>" matters to the HTML,
    // and U+2028 is a line separator outside ASCII.
    static const char* const kPieces[] = {"а", "Ё",   "\"", "\\", "\n", "\t",     "\x01",  "/",
                                          "😀", "<b>", " ",  "7",  "«",  "\u00A0", "\u2028"};
    std::string text;
    // Gives 0 to 7 pieces, so empty texts turn up as well. The longest is 28 bytes, far below the
    // 4096 that a customer field may have.
    for (auto n = random() % 8; n > 0; --n) {
        text += kPieces[random() % std::size(kPieces)];
    }
    return text;
}

// Builds one order line as JSON text of a random kind. Sizes run from 40 to 3039 and quantities
// from 1 to 500. A frame narrower than 50 mm is refused by the engine, so a few orders made from
// these lines get no price, and the caller has to allow for that.
std::string RandomLine(std::mt19937_64& random) {
    const auto size = [&] { return std::to_string(40 + random() % 3000); };
    const auto quantity = [&] { return std::to_string(1 + random() % 500); };
    const auto pick = [&](std::initializer_list<const char*> words) {
        // The list must not be empty, as the remainder would then divide by zero. Each call here
        // passes at least two words.
        return std::string(words.begin()[random() % words.size()]);
    };
    switch (random() % 3) {
        case 0:
            // Steklo is a JSON boolean, so its word goes in without quotes, unlike the other
            // values, and the text ends in a bare brace.
            return R"({"tab":"frame","WidthText":")" + size() + R"(","HeightText":")" + size() +
                   R"(","QuantityText":")" + quantity() + R"(","FrameMaterial":")" +
                   pick({"Plastic", "Silver", "Gold"}) + R"(","FrameBase":")" +
                   pick({"None", "Orgalit", "Plastic4"}) + R"(","Steklo":)" +
                   pick({"true", "false"}) + "}";
        case 1:
            return R"({"tab":"pocket","WidthText":")" + size() + R"(","HeightText":")" + size() +
                   R"(","QuantityText":")" + quantity() + R"(","PocketKind":")" +
                   pick({"Flat", "Deep"}) + R"(","PocketMounting":")" + pick({"Tape", "Holders"}) +
                   R"("})";
        default:
            // A torn line is described by a number of frames and a paper format, so it has no
            // width or height to fall below a limit.
            return R"({"tab":"torn","FramesText":")" + std::to_string(1 + random() % 40) +
                   R"(","QuantityText":")" + quantity() + R"(","TornFormat":")" +
                   pick({"A4", "A3", "A2"}) + R"(","TornOrientation":")" +
                   pick({"Portrait", "Landscape"}) + R"("})";
    }
}

// The offer's JSON, read back, is written again byte for byte: the outbox
// mails and the page shows what the service priced, whatever its texts.
TEST(OfferJsonReadBack, WritesAgainTheSameTextForRandomOffers) {
    std::mt19937_64 random(20270104);
    int made = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // Odd rounds are taxed and even ones aren't. The days start at 1 because the reader
        // refuses an offer whose last day isn't later than its date.
        ShopFile shop = Shop(round % 2 ? "22" : "", 1 + static_cast<int>(random() % 3650));
        // Going through the tables of members, here and for the terms and customer below, tests
        // whatever texts the tables list, without a second list to keep in step.
        for (const ShopText& text : kShopTexts) {
            shop.*text.member = RandomText(random);
        }
        for (const OfferTermText& term : kOfferTermTexts) {
            shop.Offer.*term.member = RandomText(random);
        }
        std::string request = R"({"Lines":[)";
        // Makes 1 to 12 lines. The counter runs down, so the comma is left out when n reaches 1,
        // the last line.
        for (auto n = 1 + random() % 12; n > 0; --n) {
            request += RandomLine(random) + (n > 1 ? "," : "");
        }
        nlohmann::json customer = nlohmann::json::object();
        for (const CustomerField& field : kCustomerFields) {
            customer[std::string(field.key)] = RandomText(random);
        }
        // The customer goes through dump(), which escapes the random quotes, backslashes and
        // control characters. The lines are joined as plain text because they contain none of
        // these inside their values.
        request += "],\"Customer\":" + customer.dump() + "}";
        // Reading must succeed in each round, since the request is well formed. Only the pricing
        // after it may refuse.
        const auto read = ReadOfferRequest(request);
        ASSERT_TRUE(std::holds_alternative<OfferRequest>(read))
            << std::get<OfferRefusal>(read).Message << request;
        // The separator changes in a cycle of three and the tax in a cycle of two, so any six
        // rounds in a row cover all four pairings.
        const auto offer = MakeOffer(std::get<OfferRequest>(read), shop, round % 3 ? "," : ".",
                                     {{2027, 1, 4}, random()});
        if (!std::holds_alternative<Offer>(offer)) {
            continue;  // a size the engine refuses
        }
        ++made;
        std::string json;
        AppendOfferJson(json, std::get<Offer>(offer), shop);
        const auto back = ReadOfferJson(json);
        ASSERT_TRUE(std::holds_alternative<OfferWithShop>(back))
            << std::get<OfferRefusal>(back).Message << "\n"
            << json;
        const OfferWithShop& again = std::get<OfferWithShop>(back);
        std::string rewritten;
        AppendOfferJson(rewritten, again.Offer, again.Shop);
        // Comparing the two texts covers each field that is written, including numbers and their
        // decimals, without naming them. It can't notice a field that is never written, so the
        // customer, a phone and the HTML are compared apart.
        ASSERT_EQ(rewritten, json);
        EXPECT_EQ(again.Offer.Customer, std::get<Offer>(offer).Customer);
        EXPECT_EQ(again.Shop.Shop().ConsultPhone, shop.ConsultPhone);
        // The documents read nothing the JSON does not carry.
        EXPECT_EQ(OfferHtml(again.Offer, again.Shop), OfferHtml(std::get<Offer>(offer), shop));

        // As an order keeps it, without its customer: the customer blank.
        nlohmann::json stored = nlohmann::json::parse(json);
        stored.erase("Customer");
        const auto kept = ReadOfferJson(stored.dump());
        ASSERT_TRUE(std::holds_alternative<OfferWithShop>(kept))
            << std::get<OfferRefusal>(kept).Message;
        EXPECT_EQ(std::get<OfferWithShop>(kept).Offer.Customer, Customer{});
        // As a page that parsed it as numbers writes it again (20.6 for
        // 20.60): the same offer.
        const auto reparsed = ReadOfferJson(nlohmann::json::parse(json).dump(2));
        ASSERT_TRUE(std::holds_alternative<OfferWithShop>(reparsed))
            << std::get<OfferRefusal>(reparsed).Message;
        // The text read here was indented and had its keys sorted by nlohmann, so the reader can
        // depend on neither spacing nor the order of members. Writing the offer again must bring
        // back the original order and the two decimals.
        std::string fromPage;
        AppendOfferJson(fromPage, std::get<OfferWithShop>(reparsed).Offer,
                        std::get<OfferWithShop>(reparsed).Shop);
        EXPECT_EQ(fromPage, json);
    }
    // Refused orders are skipped above, so without this bound the test could pass having compared
    // few offers or none.
    EXPECT_GT(made, 300);
}

// Every way a stored or posted offer can be broken is refused, saying
// what; none is read as some other offer.
TEST(OfferJsonReadBack, RefusesBrokenOffersSayingWhat) {
    const ShopFile shop = Shop("22");
    const auto made = OfferOf(kBasket, shop);
    ASSERT_TRUE(std::holds_alternative<Offer>(made));
    std::string good;
    AppendOfferJson(good, std::get<Offer>(made), shop);
    // The one good offer that the cases start from. Each works on its own copy with one thing
    // changed, so a refusal can be laid to that change.
    const nlohmann::json base = nlohmann::json::parse(good);
    using Edit = std::function<void(nlohmann::json&)>;
    const struct {
        const char* name;
        Edit edit;
        std::size_t line;
        // Looked for anywhere in the message, so a row may leave out the position in front or the
        // figures after it.
        std::string message;  // a part of it
    } rows[] = {
        {"an unknown key", [](auto& j) { j["Discount"] = 5; }, 0, "неизвестный ключ «Discount»"},
        {"a line's unknown key", [](auto& j) { j["Lines"][1]["Price"] = 1; }, 2,
         "позиция 2: неизвестный ключ «Price»"},
        {"a shop's unknown key", [](auto& j) { j["Shop"]["Fax"] = ""; }, 0,
         "неизвестный ключ «Fax» в «Shop»"},
        {"lines empty", [](auto& j) { j["Lines"] = nlohmann::json::array(); }, 0,
         "позиций в предложении: 0"},
        {"lines not a list", [](auto& j) { j["Lines"] = j["Lines"][0]; }, 0,
         "«Lines» должен быть списком позиций, а не объект"},
        {"a line not an object", [](auto& j) { j["Lines"][2] = "frame"; }, 3,
         "позиция 3: позиции должно быть объектом JSON, а не строка"},
        {"a request the reader refuses", [](auto& j) { j["Lines"][0]["Request"]["tab"] = "shelf"; },
         1, "позиция 1: «Request»: unknown value \"shelf\""},
        {"a request not an object", [](auto& j) { j["Lines"][0]["Request"] = "frame"; }, 1,
         "«Request» должен быть объектом JSON, а не строка"},
        {"a total that is no sum", [](auto& j) { j["Total"] = 21379; }, 0,
         "«Total» = 21379 — не сумма позиций, 21380"},
        {"a line's total changed", [](auto& j) { j["Lines"][0]["LineTotal"] = 13431; }, 0,
         "не сумма позиций"},
        {"a weight that is no sum", [](auto& j) { j["TotalWeight"] = 20.61; }, 0,
         "«TotalWeight» — не сумма весов позиций"},
        {"a weight of three decimals", [](auto& j) { j["Lines"][0]["LineWeight"] = 13.905; }, 1,
         "«LineWeight» — не число килограммов с сотыми"},
        {"a weight as text", [](auto& j) { j["TotalWeight"] = "20.60"; }, 0,
         "«TotalWeight» должен быть числом килограммов, а не строка"},
        {"a negative weight", [](auto& j) { j["Lines"][0]["LineWeight"] = -1; }, 1,
         "«LineWeight» вне пределов"},
        {"a total as a fraction", [](auto& j) { j["Total"] = 21380.5; }, 0,
         "«Total» должен быть целым числом, а не дробное"},
        {"a negative total", [](auto& j) { j["Total"] = -1; }, 0, "«Total» = -1 вне пределов"},
        {"a total beyond 2^53", [](auto& j) { j["Total"] = kMaxOfferAmount + 1; }, 0,
         "вне пределов 0..9007199254740991"},
        {"a quantity of 0", [](auto& j) { j["Lines"][1]["Quantity"] = 0; }, 2,
         "«Quantity» = 0 вне пределов 1.."},
        {"a price as a number", [](auto& j) { j["Lines"][1]["BatchPriceText"] = 339; }, 2,
         "«BatchPriceText» должен быть строкой, а не число"},
        {"a date not of the calendar", [](auto& j) { j["Date"] = "2027-02-29"; }, 0,
         "«Date» — не дата ГГГГ-ММ-ДД: «2027-02-29»"},
        {"valid before it was made", [](auto& j) { j["ValidUntil"] = "2027-01-04"; }, 0,
         "«ValidUntil» не позже «Date»"},
        {"a number that could split a header", [](auto& j) { j["Number"] = "1\r\nBcc: x@y"; }, 0,
         "«Number» — не номер предложения"},
        {"an empty number", [](auto& j) { j["Number"] = ""; }, 0, "не номер предложения"},
        {"a customer field unknown", [](auto& j) { j["Customer"]["Fax"] = "1"; }, 0,
         "неизвестное поле покупателя «Fax»"},
        {"a shop text as null", [](auto& j) { j["Shop"]["Inn"] = nullptr; }, 0,
         "«Inn» должен быть строкой, а не null"},
        {"not an object", [](auto& j) { j = nlohmann::json::array({j}); }, 0,
         "предложении должно быть объектом JSON, а не список"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        nlohmann::json broken = base;
        row.edit(broken);
        const auto read = ReadOfferJson(broken.dump());
        ASSERT_TRUE(std::holds_alternative<OfferRefusal>(read));
        EXPECT_EQ(std::get<OfferRefusal>(read).Line, row.line);
        EXPECT_NE(std::get<OfferRefusal>(read).Message.find(row.message), std::string::npos)
            << std::get<OfferRefusal>(read).Message;
    }
    // Each member left out is named, at the top, in a line and in the shop
    // ("Customer" alone may be: an order keeps its customer apart).
    for (const char* where : {"", "Lines", "Shop"}) {
        // All the branches are existing objects inside base, so the reference binds to them
        // without a copy. The word is compared as std::string because == on two const char
        // pointers would compare addresses, not letters.
        const nlohmann::json& object =
            std::string(where).empty()
                ? base
                : (where == std::string("Lines") ? base["Lines"][0] : base["Shop"]);
        for (const auto& member : object.items()) {
            if (member.key() == "Customer") {
                continue;
            }
            SCOPED_TRACE(std::string(where) + "." + member.key());
            // The member is erased from a fresh copy, because the loop is walking base itself and
            // erasing there would invalidate its iterator.
            nlohmann::json broken = base;
            (std::string(where).empty()      ? broken
             : where == std::string("Lines") ? broken["Lines"][0]
                                             : broken["Shop"])
                .erase(member.key());
            const auto read = ReadOfferJson(broken.dump());
            ASSERT_TRUE(std::holds_alternative<OfferRefusal>(read));
            // The message must name the very key removed, so a refusal for another reason doesn't
            // count.
            EXPECT_NE(std::get<OfferRefusal>(read).Message.find("нет ключа «" + member.key() + "»"),
                      std::string::npos)
                << std::get<OfferRefusal>(read).Message;
        }
    }
    // Texts the JSON reader refuses as a whole.
    for (const std::string& text :
         {std::string(), std::string("{"), good.substr(0, good.size() - 1),
          std::string(R"({"Number":"A","Number":"B"})"), std::string("{\"Number\":\"\xFF\"}")}) {
        SCOPED_TRACE(text);
        const auto read = ReadOfferJson(text);
        ASSERT_TRUE(std::holds_alternative<OfferRefusal>(read));
        // rfind with position 0 tries a match only at the start, which makes this a test of the
        // prefix.
        EXPECT_EQ(std::get<OfferRefusal>(read).Message.rfind("предложение не прочитано: ", 0), 0u)
            << std::get<OfferRefusal>(read).Message;
    }
    // A plain nlohmann parse accepts a repeated key and keeps a single value, so the reader must
    // detect this itself. The loop above has already asserted that the same text is refused, so
    // std::get can't throw here.
    const auto twice = ReadOfferJson(R"({"Number":"A","Number":"B"})");
    EXPECT_NE(std::get<OfferRefusal>(twice).Message.find("ключ «Number» повторён"),
              std::string::npos);
}

}  // namespace
}  // namespace framecalc::offer
