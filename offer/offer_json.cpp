/*
 * Writes an offer together with its shop's texts as one JSON object, and reads such an object back
 * into the same structures. Writer and reader share the member tables for the shop's texts but
 * otherwise spell out the key names separately, so a key added on one side has to be added on the
 * other. Reading goes from the outside in: the text is parsed, an object's members are sorted into
 * slots by key, absent ones are refused, and then the values are converted and checked. The first
 * failure ends the reading and comes back as an OfferRefusal, so a caller gets either a whole
 * offer or one reason.
 */
#include "offer/offer_document.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include <simdjson.h>

#include "offer/json_reading.h"
#include "protocol/answer_writer.h"
#include "protocol/json_writer.h"
#include "protocol/request_reader.h"
#include "protocol/request_writer.h"
#include "protocol/syntax_failure.h"

namespace framecalc::offer {

// The members written here must be those of kOfferKeys and, for a line, those of kLineKeys:
// ReadOfferJson refuses an unknown key and, but for "Customer", a missing one. Their order is free
// for the reader, which finds them by key.
void AppendOfferJson(std::string& out, const Offer& offer, const ShopFile& shop) {
    jsonl::JsonWriter json(out);
    json.Open('{');
    json.String("Number", offer.Number);
    json.String("Date", IsoDate(offer.Date));
    json.String("ValidUntil", IsoDate(offer.ValidUntil));
    json.Objects("Lines", offer.Lines, [&](const OfferLine& line) {
        json.Key("Request");
        jsonl::WriteRequest(json, line.Request);
        jsonl::WriteResultMembers(json, line.Answer);
        json.Int64("Quantity", line.Quantity);
        json.Int64("LineTotal", line.LineTotal);
        json.Hundredths("LineWeight", line.LineWeightHundredths);
    });
    json.Int64("Total", offer.Total);
    json.Hundredths("TotalWeight", offer.TotalWeightHundredths);
    json.String("VatText", offer.VatText);
    json.Key("Shop");
    json.Open('{');
    // Both tables go into one flat object, although the second one's members sit a level deeper,
    // in shop.Offer. ReadShop splits them again by the same tables.
    for (const ShopText& text : kShopTexts) {
        json.String(jsonl::JsonKey::Text(text.jsonKey), shop.*text.member);
    }
    for (const OfferTermText& term : kOfferTermTexts) {
        json.String(jsonl::JsonKey::Text(term.jsonKey), shop.Offer.*term.member);
    }
    json.Close('}');
    json.Key("Customer");
    json.Open('{');
    for (const CustomerField& field : kCustomerFields) {
        json.String(jsonl::JsonKey::Text(field.key), offer.Customer.*field.member);
    }
    json.Close('}');
    json.Close('}');
}

void AppendRefusalJson(std::string& out, const OfferRefusal& refusal) {
    jsonl::JsonWriter json(out);
    json.Open('{');
    json.String("error", refusal.Message);
    if (refusal.Line > 0) {
        json.Int64("Line", static_cast<std::int64_t>(refusal.Line));
    }
    json.Close('}');
}

namespace {

using simdjson::dom::element;

// A line's five answer texts, in the order WriteResultMembers writes them.
struct AnswerText {
    std::string_view key;
    std::string QuoteResult::*member;
};
// ReadLine takes entry i from slot 1 + i of kLineKeys, so the order here must also be that of the
// five keys after "Request" there.
constexpr AnswerText kAnswerTexts[] = {
    {"UnitPriceText", &QuoteResult::UnitPriceText},
    {"BatchPriceText", &QuoteResult::BatchPriceText},
    {"WeightText", &QuoteResult::WeightText},
    {"SummaryLine", &QuoteResult::SummaryLine},
    {"DescriptionText", &QuoteResult::DescriptionText},
};

std::string Quoted(std::string_view text) {
    return "«" + std::string(text) + "»";
}

OfferRefusal Refuse(std::size_t line, std::string message) {
    if (line == 0) {
        return {0, "предложение не прочитано: " + std::move(message)};
    }
    return {line, "предложение не прочитано: позиция " + std::to_string(line) + ": " + message};
}

// An object's members by the keys it must have: each once, none other.
// `where` names the object in a refusal ("предложения", "«Shop»").
template <std::size_t N>
std::variant<std::array<std::optional<element>, N>, OfferRefusal> Members(
    element value, const std::array<std::string_view, N>& keys, std::string_view where,
    std::size_t line) {
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        return Refuse(line, std::string(where) + " должно быть объектом JSON, а не " +
                                KindName(value.type()));
    }
    // Slot i holds the value of keys[i], whatever order the members came in. A slot still empty at
    // the end is no failure here: the caller decides with Missing whether that key may be absent.
    std::array<std::optional<element>, N> found;
    for (const simdjson::dom::key_value_pair member : object) {
        // N is one past the last slot and stands for "no such key". The scan runs to its end
        // without a break, which gives the same result as long as the keys differ.
        std::size_t at = N;
        for (std::size_t i = 0; i < N; ++i) {
            at = keys[i] == member.key ? i : at;
        }
        if (at == N) {
            // simdjson took the text as UTF-8, so the key can be shown.
            return Refuse(line,
                          "неизвестный ключ " + Quoted(member.key) + " в " + std::string(where));
        }
        // simdjson hands over repeated keys one after another, so without this test the later
        // value would silently replace the earlier one.
        if (found[at]) {
            return Refuse(line, "ключ " + Quoted(member.key) + " повторён в " + std::string(where));
        }
        found[at] = member.value;
    }
    return found;
}

// An empty result means that the value is there, and only then may the caller dereference it.
std::optional<OfferRefusal> Missing(std::optional<element> value, std::string_view key,
                                    std::string_view where, std::size_t line) {
    if (value) {
        return std::nullopt;
    }
    return Refuse(line, "нет ключа " + Quoted(key) + " в " + std::string(where));
}

// Like the other Read functions, returns nothing on success and sets its output only then. The
// text is copied, since the view points into storage of the simdjson parser and must not outlive
// it.
std::optional<OfferRefusal> ReadText(element value, std::string_view key, std::size_t line,
                                     std::string& text) {
    std::string_view view;
    if (value.get_string().get(view) != simdjson::SUCCESS) {
        return Refuse(line, Quoted(key) + " должен быть строкой, а не " + KindName(value.type()));
    }
    text = std::string(view);
    return std::nullopt;
}

// A whole number from `least` to kMaxOfferAmount.
std::optional<OfferRefusal> ReadAmount(element value, std::string_view key, std::size_t line,
                                       std::int64_t least, std::int64_t& amount) {
    std::int64_t number = 0;
    if (value.get_int64().get(number) != simdjson::SUCCESS) {
        return Refuse(line, Quoted(key) + " должен быть целым числом, а не " +
                                (value.type() == simdjson::dom::element_type::DOUBLE
                                     ? "дробное"
                                     : KindName(value.type())));
    }
    // Both bounds are allowed values. A quantity is read with `least` 1 and so refuses 0, while a
    // line's total or the offer's may be 0.
    if (number < least || number > kMaxOfferAmount) {
        return Refuse(line, Quoted(key) + " = " + std::to_string(number) + " вне пределов " +
                                std::to_string(least) + ".." + std::to_string(kMaxOfferAmount));
    }
    amount = number;
    return std::nullopt;
}

// A weight written with two decimals (12.34, or 12.3 and 12 as a program
// that read it as a number writes it again): the hundredths whose nearest
// double it is.
std::optional<OfferRefusal> ReadWeight(element value, std::string_view key, std::size_t line,
                                       std::int64_t& hundredths) {
    double kilograms = 0;
    if (!value.is_number() || value.get_double().get(kilograms) != simdjson::SUCCESS) {
        return Refuse(
            line, Quoted(key) + " должен быть числом килограммов, а не " + KindName(value.type()));
    }
    const double scaled = kilograms * 100.0;
    // Negated so that a value which compares with nothing would be refused too. The range has to
    // be checked before llround, whose result is unspecified for a number that does not fit.
    if (!(scaled >= 0.0) || scaled > static_cast<double>(kMaxOfferAmount)) {
        return Refuse(line, Quoted(key) + " вне пределов 0.." +
                                std::to_string(kMaxOfferAmount / 100) + " кг");
    }
    // Rounding undoes the small error of the multiplication: 12.3 gives about 1230, hence 1230,
    // and 1230 / 100.0 is again the double 12.3. For 12.345 the nearest whole number is 1234 or
    // 1235, and neither 12.34 nor 12.35 equals what was given, so it is refused.
    const auto whole = static_cast<std::int64_t>(std::llround(scaled));
    // Division of an exact integer is rounded once, to the nearest double.
    if (static_cast<double>(whole) / 100.0 != kilograms) {
        return Refuse(line, Quoted(key) + " — не число килограммов с сотыми");
    }
    hundredths = whole;
    return std::nullopt;
}

// Takes no line number because dates belong to the offer as a whole. A value that is not a string
// and a string that is not a date get different refusals.
std::optional<OfferRefusal> ReadDate(element value, std::string_view key, CivilDate& date) {
    std::string text;
    if (auto refused = ReadText(value, key, 0, text)) {
        return refused;
    }
    const auto day = ParseIsoDate(text);
    if (!day) {
        return Refuse(0, Quoted(key) + " — не дата ГГГГ-ММ-ДД: " + Quoted(text));
    }
    date = *day;
    return std::nullopt;
}

// The number goes into a mail's subject and Message-ID: letters, digits
// and hyphens only.
bool IsOfferNumber(std::string_view text) {
    if (text.empty() || text.size() > 64) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-')) {
            return false;
        }
    }
    return true;
}

// ReadLine addresses its values by position in this array: 0 is the request, 1 to 5 the answer
// texts, 6 to 8 the numbers. Moving a key means changing those indices as well.
constexpr std::array<std::string_view, 9> kLineKeys = {
    "Request",         "UnitPriceText", "BatchPriceText", "WeightText", "SummaryLine",
    "DescriptionText", "Quantity",      "LineTotal",      "LineWeight",
};

std::variant<OfferLine, OfferRefusal> ReadLine(element value, std::size_t line,
                                               jsonl::RequestReader& reader) {
    auto members = Members(value, kLineKeys, "позиции", line);
    if (auto* refused = std::get_if<OfferRefusal>(&members)) {
        return std::move(*refused);
    }
    const auto& found = std::get<0>(members);
    // Every slot is checked before the first one is dereferenced below, so a missing key is
    // reported ahead of a wrong type in another member.
    for (std::size_t i = 0; i < kLineKeys.size(); ++i) {
        if (auto refused = Missing(found[i], kLineKeys[i], "позиции", line)) {
            return *std::move(refused);
        }
    }
    OfferLine read;
    if (found[0]->type() != simdjson::dom::element_type::OBJECT) {
        return Refuse(line, "«Request» должен быть объектом JSON, а не " +
                                std::string(KindName(found[0]->type())));
    }
    // The request reader takes text, not a parsed element, so the object is written out again in
    // compact form. The request thus passes through the same reader as one that comes as text, and
    // its error message is carried into the refusal.
    auto request = reader.Read(simdjson::minify(*found[0]));
    if (auto* refused = std::get_if<jsonl::ParseError>(&request)) {
        return Refuse(line, "«Request»: " + refused->Message);
    }
    read.Request = std::get<QuoteRequest>(std::move(request));
    for (std::size_t i = 0; i < std::size(kAnswerTexts); ++i) {
        if (auto refused = ReadText(*found[1 + i], kAnswerTexts[i].key, line,
                                    read.Answer.*kAnswerTexts[i].member)) {
            return *std::move(refused);
        }
    }
    if (auto refused = ReadAmount(*found[6], "Quantity", line, 1, read.Quantity)) {
        return *std::move(refused);
    }
    if (auto refused = ReadAmount(*found[7], "LineTotal", line, 0, read.LineTotal)) {
        return *std::move(refused);
    }
    if (auto refused = ReadWeight(*found[8], "LineWeight", line, read.LineWeightHundredths)) {
        return *std::move(refused);
    }
    return read;
}

constexpr std::array<std::string_view, 9> kOfferKeys = {
    "Number", "Date", "ValidUntil", "Lines", "Total", "TotalWeight", "VatText", "Shop", "Customer",
};

// The shop's members: its contacts, then the [offer] table's texts.
constexpr std::size_t kShopMembers = std::size(kShopTexts) + std::size(kOfferTermTexts);
// Joins the two tables at compile time, so that Members can check "Shop" against a single list. A
// key that stood in both tables would fill only its later slot and leave the earlier one reported
// as missing.
constexpr std::array<std::string_view, kShopMembers> ShopKeys() {
    std::array<std::string_view, kShopMembers> keys{};
    std::size_t at = 0;
    for (const ShopText& text : kShopTexts) {
        keys[at++] = text.jsonKey;
    }
    for (const OfferTermText& term : kOfferTermTexts) {
        keys[at++] = term.jsonKey;
    }
    return keys;
}

std::optional<OfferRefusal> ReadShop(element value, ShopFile& shop) {
    constexpr auto keys = ShopKeys();
    auto members = Members(value, keys, "«Shop»", 0);
    if (auto* refused = std::get_if<OfferRefusal>(&members)) {
        return std::move(*refused);
    }
    const auto& found = std::get<0>(members);
    // Runs on through both loops, in step with the order in which ShopKeys laid out the keys; the
    // second loop must not start again from 0.
    std::size_t at = 0;
    for (const ShopText& text : kShopTexts) {
        if (auto refused = Missing(found[at], keys[at], "«Shop»", 0)) {
            return refused;
        }
        if (auto refused = ReadText(*found[at], keys[at], 0, shop.*text.member)) {
            return refused;
        }
        ++at;
    }
    for (const OfferTermText& term : kOfferTermTexts) {
        if (auto refused = Missing(found[at], keys[at], "«Shop»", 0)) {
            return refused;
        }
        if (auto refused = ReadText(*found[at], keys[at], 0, shop.Offer.*term.member)) {
            return refused;
        }
        ++at;
    }
    // A shop read from an offer comes from no file of its own, so it is left without a path.
    shop.Path.clear();
    return std::nullopt;
}

}  // namespace

std::variant<OfferWithShop, OfferRefusal> ReadOfferJson(std::string_view json) {
    // Owns the parsed tree that `document`, `found` and the lines point into, so it has to live
    // until the last value is read. What goes into the result is copied out of it.
    simdjson::dom::parser parser;
    element document;
    if (const auto code = parser.parse(json.data(), json.size()).get(document);
        code != simdjson::SUCCESS) {
        return Refuse(0, "не JSON: " + jsonl::SyntaxFailure(json, simdjson::error_message(code)));
    }
    auto members = Members(document, kOfferKeys, "предложении", 0);
    if (auto* refused = std::get_if<OfferRefusal>(&members)) {
        return std::move(*refused);
    }
    const auto& found = std::get<0>(members);
    for (std::size_t i = 0; i + 1 < kOfferKeys.size(); ++i) {  // all but "Customer"
        if (auto refused = Missing(found[i], kOfferKeys[i], "предложении", 0)) {
            return *std::move(refused);
        }
    }
    OfferWithShop read;
    Offer& offer = read.Offer;
    if (auto refused = ReadText(*found[0], "Number", 0, offer.Number)) {
        return *std::move(refused);
    }
    if (!IsOfferNumber(offer.Number)) {
        return Refuse(0, "«Number» — не номер предложения: " + Quoted(offer.Number));
    }
    if (auto refused = ReadDate(*found[1], "Date", offer.Date)) {
        return *std::move(refused);
    }
    if (auto refused = ReadDate(*found[2], "ValidUntil", offer.ValidUntil)) {
        return *std::move(refused);
    }
    // ISO dates sort as the days do.
    if (IsoDate(offer.ValidUntil) <= IsoDate(offer.Date)) {
        return Refuse(0, "«ValidUntil» не позже «Date»");
    }
    simdjson::dom::array lines;
    if (found[3]->get_array().get(lines) != simdjson::SUCCESS) {
        return Refuse(0, "«Lines» должен быть списком позиций, а не " +
                             std::string(KindName(found[3]->type())));
    }
    if (lines.size() == 0 || lines.size() > kMaxOfferLines) {
        return Refuse(0, "позиций в предложении: " + std::to_string(lines.size()) +
                             ", а бывает от 1 до " + std::to_string(kMaxOfferLines));
    }
    jsonl::RequestReader reader;
    std::int64_t total = 0;
    std::int64_t weight = 0;
    for (const element item : lines) {
        // The lines already stored give the position: with two of them read, the next is refused,
        // if at all, as position 3.
        auto line = ReadLine(item, offer.Lines.size() + 1, reader);
        if (auto* refused = std::get_if<OfferRefusal>(&line)) {
            return std::move(*refused);
        }
        offer.Lines.push_back(std::get<OfferLine>(std::move(line)));
        // Each within kMaxOfferAmount: no sum of 1,000 overflows.
        total += offer.Lines.back().LineTotal;
        weight += offer.Lines.back().LineWeightHundredths;
    }
    // The stated total must itself be within kMaxOfferAmount, so lines that are each in range but
    // add up to more are refused here, before the sums are compared.
    if (auto refused = ReadAmount(*found[4], "Total", 0, 0, offer.Total)) {
        return *std::move(refused);
    }
    if (offer.Total != total) {
        return Refuse(0, "«Total» = " + std::to_string(offer.Total) + " — не сумма позиций, " +
                             std::to_string(total));
    }
    if (auto refused = ReadWeight(*found[5], "TotalWeight", 0, offer.TotalWeightHundredths)) {
        return *std::move(refused);
    }
    // Both sides are whole hundredths, so the comparison is exact: 0.1 and 0.2 kg add up as 10 +
    // 20 = 30, the same as 0.3, which a sum of doubles would miss.
    if (offer.TotalWeightHundredths != weight) {
        return Refuse(0, "«TotalWeight» — не сумма весов позиций");
    }
    if (auto refused = ReadText(*found[6], "VatText", 0, offer.VatText)) {
        return *std::move(refused);
    }
    if (auto refused = ReadShop(*found[7], read.Shop)) {
        return *std::move(refused);
    }
    if (found[8]) {
        if (auto refused = ReadCustomer(*found[8], offer.Customer)) {
            return OfferRefusal{0, "предложение не прочитано: " + refused->Message};
        }
    }
    return read;
}

}  // namespace framecalc::offer
