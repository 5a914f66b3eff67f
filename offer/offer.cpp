/*
 * Turns the JSON text of an order into a priced offer, or into a refusal whose message is ready to
 * show. ReadOfferRequest checks the document's shape and hands each line to the JSON Lines reader;
 * MakeOffer prices those lines with Calc, parses the engine's printed prices and weights back into
 * integers, and adds them up under one ceiling. Amounts stay integers throughout: line and order
 * totals are whole roubles, weights are hundredths of a kilogram, and only VatText and
 * RoubleAmount work in kopecks. Both steps stop at the first fault, so no partly read order or
 * partly priced offer is returned. The date and formatting helpers have no state, and MomentNow
 * alone reads the clock and the random source.
 */
#include "offer/offer.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <utility>

#include <simdjson.h>

#include "offer/json_reading.h"
#include "protocol/request_reader.h"
#include "protocol/syntax_failure.h"
#include "quote/numeric.h"
#include "quote/utf8.h"

namespace framecalc::offer {

namespace {

std::string Quoted(std::string_view text) {
    return "«" + std::string(text) + "»";
}

// Keeps a number's digit groups, and the sign or unit after it, from being split at the end of a
// line.
constexpr std::string_view kNoBreakSpace = "\u00A0";

OfferRefusal Refuse(std::size_t line, std::string message) {
    if (line == 0) {
        return {0, std::move(message)};
    }
    return {line, "позиция " + std::to_string(line) + ": " + message};
}

// A whole number of roubles as the engine writes a price: digits only.
std::optional<std::int64_t> WholeRoubles(std::string_view text) {
    // Eighteen digits stay below 10^18, so the loop cannot overflow 64 bits and needs no check at
    // each step.
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Hundredths of a kilogram as the engine writes a weight: digits, then
// perhaps the separator and one or two digits.
std::optional<std::int64_t> Hundredths(std::string_view text, std::string_view separator) {
    // Searching for an empty separator would match at position 0 and leave no whole part, so an
    // empty one means the text has no fraction.
    const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
    const std::string_view whole = text.substr(0, at);
    const std::string_view places =
        at == std::string_view::npos ? std::string_view() : text.substr(at + separator.size());
    // A separator must be followed by one or two digits. Sixteen whole digits leave room for the
    // multiplication by 100 below.
    if ((at != std::string_view::npos && (places.empty() || places.size() > 2)) ||
        whole.size() > 16) {
        return std::nullopt;
    }
    const auto kg = WholeRoubles(whole);
    if (!kg) {
        return std::nullopt;
    }
    std::int64_t cents = 0;
    // A missing second digit counts as 0: with a comma as separator, "12,5" gives 12 and 50, hence
    // 1250, while "12" gives 1200.
    for (std::size_t i = 0; i < 2; ++i) {
        const char c = i < places.size() ? places[i] : '0';
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        cents = cents * 10 + (c - '0');
    }
    return *kg * 100 + cents;
}

// a × b or a + b within kMaxOfferAmount, else nothing.
std::optional<std::int64_t> Product(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    // The built-in reports a product that does not fit 64 bits, so the comparison with the ceiling
    // never sees a wrapped value. There is no lower bound: MakeOffer passes quantities of at least
    // 1 and amounts made of digits only.
    if (__builtin_mul_overflow(a, b, &product) || product > kMaxOfferAmount) {
        return std::nullopt;
    }
    return product;
}
std::optional<std::int64_t> Sum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum) || sum > kMaxOfferAmount) {
        return std::nullopt;
    }
    return sum;
}

// The validation message's lines, joined on one line.
std::string OneLine(std::string_view text) {
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // An empty stretch adds nothing, so the pair in "a\r\nb" yields one space, and blank lines
        // and line ends at either edge disappear.
        if (end > start) {
            line += (line.empty() ? "" : " ") + std::string(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return line;
}

// Hundredths as "1 234,56", the sign before, the whole part's digits in
// groups of three joined by a no-break space.
void AppendDecimal(std::string& out, std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    // Negating as unsigned is defined even for the smallest 64-bit value, whose positive
    // counterpart does not fit the signed type.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths)
                                             : static_cast<std::uint64_t>(hundredths);
    if (negative) {
        out += '-';
    }
    char digits[20];
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude / 100).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    for (std::size_t i = 0; i < count; ++i) {
        // A space goes in wherever the digits still to come make whole groups of three: for 1234
        // that is before the 2, with three left. The test on i keeps a space from leading the
        // number.
        if (i > 0 && (count - i) % 3 == 0) {
            out += kNoBreakSpace;
        }
        out += digits[i];
    }
    out += ',';
    out += static_cast<char>('0' + magnitude % 100 / 10);
    out += static_cast<char>('0' + magnitude % 10);
}

// Works for every alternative of the request as long as each has a QuantityText. The result is a
// view, so the request must outlive it.
std::string_view QuantityText(const QuoteRequest& request) {
    return std::visit([](const auto& r) -> std::string_view { return r.QuantityText; }, request);
}

}  // namespace

const char* KindName(simdjson::dom::element_type type) {
    using T = simdjson::dom::element_type;
    switch (type) {
        case T::ARRAY:
            return "список";
        case T::OBJECT:
            return "объект";
        case T::STRING:
            return "строка";
        case T::BOOL:
            return "логическое значение";
        case T::NULL_VALUE:
            return "null";
        // Integers and floating-point numbers are separate kinds in simdjson but share one word
        // here.
        default:
            return "число";
    }
}

// Fields are stored as they are met: a key that is absent leaves its member as it was, a repeated
// one counts with its last value, and after a refusal the fields already read remain in
// `customer`.
std::optional<OfferRefusal> ReadCustomer(simdjson::dom::element value, Customer& customer) {
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        return Refuse(0, std::string("«Customer» должен быть объектом с полями покупателя, а не ") +
                             KindName(value.type()));
    }
    for (const simdjson::dom::key_value_pair member : object) {
        const CustomerField* field = nullptr;
        for (const CustomerField& known : kCustomerFields) {
            field = known.key == member.key ? &known : field;
        }
        if (field == nullptr) {
            std::string keys;
            for (const CustomerField& known : kCustomerFields) {
                keys += (keys.empty() ? "" : ", ") + std::string(known.key);
            }
            // A key that is not valid UTF-8 is shown as a question mark, which keeps the refusal
            // itself valid text.
            return Refuse(0, "неизвестное поле покупателя " +
                                 Quoted(IsValidUtf8(member.key) ? member.key : "?") + " (бывают " +
                                 keys + ")");
        }
        const std::string name = "Customer." + std::string(field->key);
        std::string_view text;
        if (member.value.get_string().get(text) != simdjson::SUCCESS) {
            return Refuse(0, "поле " + Quoted(name) + " должно быть строкой, а не " +
                                 KindName(member.value.type()));
        }
        // The limit is in bytes, not letters: a Cyrillic letter takes two in UTF-8.
        if (text.size() > kMaxCustomerFieldBytes) {
            return Refuse(0, "поле " + Quoted(name) + " длиннее " +
                                 std::to_string(kMaxCustomerFieldBytes) + " байт");
        }
        if (!IsValidUtf8(text)) {
            return Refuse(0, "поле " + Quoted(name) + " — не текст в UTF-8");
        }
        // The field table pairs each key with a pointer to a member, so the accepted keys, the
        // list in the refusal and the place of storage all come from it.
        customer.*field->member = std::string(text);
    }
    return std::nullopt;
}

// Counting goes through a plain number of days, which takes care of month lengths and leap years:
// 31 January 2024 plus 30 days is 1 March 2024.
CivilDate AddDays(CivilDate date, int days) {
    using namespace std::chrono;
    const year_month_day from{year{date.Year}, month{date.Month}, day{date.Day}};
    const year_month_day to{sys_days{from} + std::chrono::days{days}};
    return {static_cast<int>(to.year()), static_cast<unsigned>(to.month()),
            static_cast<unsigned>(to.day())};
}

std::string IsoDate(CivilDate date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.Year, date.Month, date.Day);
    return text;
}

std::string RussianDate(CivilDate date) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", date.Day, date.Month, date.Year);
    return text;
}

std::optional<CivilDate> ParseIsoDate(std::string_view text) {
    // The exact length is checked first, which keeps every index below within the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < lengths[i]; ++k) {
            const char c = text[starts[i] + k];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    const std::chrono::year_month_day day{std::chrono::year{parts[0]},
                                          std::chrono::month{static_cast<unsigned>(parts[1])},
                                          std::chrono::day{static_cast<unsigned>(parts[2])}};
    // Digits in the right places may still name no day: 2023-02-29 and month 13 are refused here.
    if (!day.ok()) {
        return std::nullopt;
    }
    return CivilDate{parts[0], static_cast<unsigned>(parts[1]), static_cast<unsigned>(parts[2])};
}

// A fixed day replaces the date only. The random part is fresh on each call, so offers made for
// the same fixed day still get differing random values.
OfferMoment MomentNow(const std::optional<CivilDate>& fixedDay) {
    std::random_device source;
    const std::uint64_t random = (std::uint64_t{source()} << 32) ^ source();
    if (fixedDay) {
        return {*fixedDay, random};
    }
    // The day is the one in the machine's local time zone, so it changes at local midnight.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // Windows takes these two arguments in the opposite order to localtime_r.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The C library counts years from 1900 and months from 0.
    return {{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
             static_cast<unsigned>(local.tm_mday)},
            random};
}

// Depends on the moment alone, so the same moment gives the same number again. Uniqueness rests on
// chance: one day has 2^30 possible endings, and nothing here compares them with earlier offers.
std::string OfferNumber(const OfferMoment& moment) {
    // Crockford's base 32: no I, L, O or U, which are read as 1, 1, 0 or V.
    static constexpr char kLetters[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    // Six letters hold 30 bits; every bit of the random value counts.
    const std::uint64_t random = moment.Random ^ (moment.Random >> 30) ^ (moment.Random >> 60);
    char day[16];
    std::snprintf(day, sizeof day, "%04d%02u%02u", moment.Today.Year, moment.Today.Month,
                  moment.Today.Day);
    std::string number = day;
    number += '-';
    // Five bits choose each letter, the highest first, and the mask keeps the index within the 32
    // letters. A random value of 33 on 5 March 2024 gives 20240305-000011.
    for (int i = 5; i >= 0; --i) {
        number += kLetters[(random >> (5 * i)) & 31];
    }
    return number;
}

// Takes kopecks, while the totals in an Offer are whole roubles and must be multiplied by 100
// first. 20000 comes out as 200,00 with the unit.
std::string RoubleAmount(std::int64_t kopecks) {
    std::string out;
    AppendDecimal(out, kopecks);
    out += kNoBreakSpace;
    out += "руб.";
    return out;
}

// Adds no unit, and writes a comma whatever separator the engine was given.
std::string KilogramAmount(std::int64_t hundredths) {
    std::string out;
    AppendDecimal(out, hundredths);
    return out;
}

// Finds the tax already contained in `total`, which is in whole roubles. The rate must have passed
// VatRateFault, as MakeOffer ensures, since it is converted here without further checks. An empty
// rate means no tax at all, whereas "0" still prints a tax line with a zero amount.
std::string VatText(std::int64_t total, std::string_view rate) {
    if (rate.empty()) {
        return "Без НДС";
    }
    const std::size_t point = rate.find('.');
    std::string whole(rate.substr(0, point));
    std::string places(point == std::string_view::npos ? std::string_view()
                                                       : rate.substr(point + 1));
    // Zeros that change nothing are dropped: "020.50" becomes 20 and 5. When a part holds only
    // zeros the search finds nothing, and the bounds turn that into erasing the whole part.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    places.erase(std::min(places.find_last_not_of('0') + 1, places.size()));
    // rate = p / 10^k, so the tax is 100 × total × p / (100 × 10^k + p).
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < places.size(); ++i) {
        scale *= 10;
    }
    // The leading zero gives stoll something to read when both parts are empty, as for a rate of
    // "0". A rate of "16.5" gives p = 165 with a scale of 10, so d = 1165.
    const std::int64_t p = std::stoll("0" + whole + places);
    const std::int64_t d = 100 * scale + p;
    // total = q × d + r keeps every product within 64 bits: 100 × p × q is
    // below 100 × total, and 100 × p × r below 100 × 10^6 × 2 × 10^6.
    const std::int64_t q = total / d;
    const std::int64_t r = total % d;
    const std::int64_t part = 100 * p * r;
    // For 1200 roubles at 20 percent, d is 120, q is 10 and r is 0, which gives 20000 kopecks. For
    // 1000 roubles at 16.5 percent, q is 0 and the second term alone gives 14163.
    std::int64_t kopecks = 100 * p * q + part / d;
    // Doubling the remainder compares it with half of d without fractions.
    if (2 * (part % d) >= d) {
        ++kopecks;  // half a kopeck and more rounds up
    }
    std::string shown = whole.empty() ? "0" : whole;
    if (!places.empty()) {
        shown += ',' + places;
    }
    return "В том числе НДС " + shown + std::string(kNoBreakSpace) + "%: " + RoubleAmount(kopecks);
}

std::variant<OfferRequest, OfferRefusal> ReadOfferRequest(std::string_view json) {
    // As a JSON Lines input and a POST /quote body may.
    if (json.starts_with("\xEF\xBB\xBF")) {
        json.remove_prefix(3);
    }
    // The parser owns the parsed document, and the elements below point into it, so it has to live
    // until the last line is read.
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (const auto code = parser.parse(json.data(), json.size()).get(document);
        code != simdjson::SUCCESS) {
        return Refuse(
            0, "заказ — не JSON: " + jsonl::SyntaxFailure(json, simdjson::error_message(code)));
    }
    simdjson::dom::object object;
    if (document.get_object().get(object) != simdjson::SUCCESS) {
        return Refuse(0, std::string("заказ должен быть объектом JSON с ключом «Lines», а не ") +
                             KindName(document.type()));
    }
    // Both values are only noted during the scan and read after it, so the order of the keys does
    // not matter and an earlier duplicate is never checked.
    std::optional<simdjson::dom::element> lines;
    std::optional<simdjson::dom::element> customer;
    // A repeated key counts with its last value, as in a JSON Lines line.
    for (const simdjson::dom::key_value_pair member : object) {
        if (member.key == "Lines") {
            lines = member.value;
        } else if (member.key == "Customer") {
            customer = member.value;
        } else {
            return Refuse(0, "неизвестный ключ заказа " +
                                 Quoted(IsValidUtf8(member.key) ? member.key : "?") +
                                 " (бывают «Lines» и «Customer»)");
        }
    }
    OfferRequest request;
    if (customer) {
        // The customer is read before the lines, so a fault there is reported ahead of missing or
        // bad lines.
        if (auto refused = ReadCustomer(*customer, request.Customer)) {
            return *std::move(refused);
        }
    }
    if (!lines) {
        return Refuse(0, "в заказе нет ни одной позиции (нет ключа «Lines»)");
    }
    simdjson::dom::array items;
    if (lines->get_array().get(items) != simdjson::SUCCESS) {
        return Refuse(
            0, std::string("«Lines» должен быть списком позиций, а не ") + KindName(lines->type()));
    }
    if (items.size() == 0) {
        return Refuse(0, "в заказе нет ни одной позиции");
    }
    if (items.size() > kMaxOfferLines) {
        return Refuse(0, "позиций в заказе: " + std::to_string(items.size()) +
                             ", а можно не более " + std::to_string(kMaxOfferLines));
    }
    jsonl::RequestReader reader;
    std::size_t number = 0;
    for (const simdjson::dom::element item : items) {
        ++number;
        if (item.type() != simdjson::dom::element_type::OBJECT) {
            return Refuse(number, std::string("позиция должна быть объектом JSON, а не ") +
                                      KindName(item.type()));
        }
        // The line's own text, read exactly as a JSON Lines line is.
        auto read = reader.Read(simdjson::minify(item));
        if (auto* refused = std::get_if<jsonl::ParseError>(&read)) {
            return Refuse(number, std::move(refused->Message));
        }
        request.Lines.push_back(std::get<QuoteRequest>(std::move(read)));
    }
    return request;
}

// The limits on the lines are checked again because a request may be built without
// ReadOfferRequest.
std::variant<Offer, OfferRefusal> MakeOffer(const OfferRequest& request, const ShopFile& shop,
                                            std::string_view decimalSeparator,
                                            const OfferMoment& moment) {
    if (request.Lines.empty()) {
        return Refuse(0, "в заказе нет ни одной позиции");
    }
    if (request.Lines.size() > kMaxOfferLines) {
        return Refuse(0, "позиций в заказе: " + std::to_string(request.Lines.size()) +
                             ", а можно не более " + std::to_string(kMaxOfferLines));
    }
    // Settings read from a file or JSON were checked; these may be a
    // program's own.
    if (!shop.Offer.VatPercent.empty()) {
        if (auto fault = VatRateFault(shop.Offer.VatPercent)) {
            return Refuse(0, "ставка НДС в настройках магазина не принята: " + *fault);
        }
    }
    if (shop.Offer.ValidDays < kMinValidDays || shop.Offer.ValidDays > kMaxValidDays) {
        return Refuse(0, "срок действия предложения в настройках магазина не принят");
    }
    Offer offer;
    // Number, date and expiry come from one moment, so the day inside the number agrees with the
    // offer's date.
    offer.Number = OfferNumber(moment);
    offer.Date = moment.Today;
    offer.ValidUntil = AddDays(moment.Today, shop.Offer.ValidDays);
    offer.Customer = request.Customer;
    // Calc gets the same separator that Hundredths later uses to take the weight apart; if the two
    // differed, weights with a fraction would be refused.
    const QuoteContext context{decimalSeparator, shop.Shop()};
    offer.Lines.reserve(request.Lines.size());
    for (std::size_t i = 0; i < request.Lines.size(); ++i) {
        const std::size_t number = i + 1;
        QuoteOutcome outcome = Calc(request.Lines[i], context);
        if (const auto* message = std::get_if<ValidationMessage>(&outcome)) {
            return Refuse(number, OneLine(message->Text));
        }
        OfferLine line;
        line.Request = request.Lines[i];
        line.Answer = std::get<QuoteResult>(std::move(outcome));
        // The checks passed: the quantity is at least 1.
        line.Quantity = TextToIntOrZero(QuantityText(line.Request));
        // The price is multiplied by the quantity below, so it is used as the price of one piece,
        // despite the member's name.
        const auto price = WholeRoubles(line.Answer.BatchPriceText);
        if (!price) {
            return Refuse(number, "цена " + Quoted(line.Answer.BatchPriceText) +
                                      " — не целое число рублей, такую позицию не посчитать");
        }
        const auto weight = Hundredths(line.Answer.WeightText, decimalSeparator);
        if (!weight) {
            return Refuse(number,
                          "вес " + Quoted(line.Answer.WeightText) +
                              " — не число килограммов с сотыми, такую позицию не посчитать");
        }
        // Three pieces at 1250 roubles and 2.50 kg each make 3750 roubles and 750 hundredths.
        const auto lineTotal = Product(line.Quantity, *price);
        const auto lineWeight = Product(line.Quantity, *weight);
        if (!lineTotal) {
            return Refuse(number, "сумма позиции слишком велика для предложения");
        }
        if (!lineWeight) {
            return Refuse(number, "вес позиции слишком велик для предложения");
        }
        line.LineTotal = *lineTotal;
        line.LineWeightHundredths = *lineWeight;
        // Each line may fit while their sum does not; that refusal belongs to the whole order and
        // carries no position.
        const auto total = Sum(offer.Total, line.LineTotal);
        const auto totalWeight = Sum(offer.TotalWeightHundredths, line.LineWeightHundredths);
        if (!total) {
            return Refuse(0, "сумма заказа слишком велика для предложения");
        }
        if (!totalWeight) {
            return Refuse(0, "вес заказа слишком велик для предложения");
        }
        offer.Total = *total;
        offer.TotalWeightHundredths = *totalWeight;
        offer.Lines.push_back(std::move(line));
    }
    // The tax is worked out once from the final total, not line by line, so rounding happens only
    // once.
    offer.VatText = VatText(offer.Total, shop.Offer.VatPercent);
    return offer;
}

}  // namespace framecalc::offer
