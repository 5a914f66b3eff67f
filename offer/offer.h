// A customer's order as a commercial offer: several quote requests, each
// with its own quantity, priced together with the shop's list, under one
// number, with totals, the tax line and how long the prices hold. Every
// front end (the service, the command line, the WebAssembly module) makes
// its offers here and renders them with offer/offer_document.h, so that
// the same request, settings and day give the same document everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/shop.h"
#include "quote/quote.h"

namespace framecalc::offer {

// An offer takes at most this many lines (as POST /quotes does).
inline constexpr std::size_t kMaxOfferLines = 1000;
// Every amount and weight of an offer stays within this bound, 2^53 - 1:
// its JSON is read by JavaScript too, whose numbers are exact up to there.
inline constexpr std::int64_t kMaxOfferAmount = (std::int64_t{1} << 53) - 1;
// A customer's field is a name, a phone or a comment, never more.
inline constexpr std::size_t kMaxCustomerFieldBytes = 4096;

// Who the offer is for; every field optional here (an order needs a name
// and a phone or e-mail, which its taker checks).
struct Customer {
    std::string Name;
    std::string Organisation;
    std::string Phone;
    std::string Email;
    std::string Comment;

    friend bool operator==(const Customer&, const Customer&) = default;
};

// The customer's fields by the key the offer's request and JSON give them.
struct CustomerField {
    std::string_view key;
    std::string Customer::*member;
};
inline constexpr CustomerField kCustomerFields[] = {
    {"Name", &Customer::Name},       {"Organisation", &Customer::Organisation},
    {"Phone", &Customer::Phone},     {"Email", &Customer::Email},
    {"Comment", &Customer::Comment},
};

// {"Lines": [request, ...], "Customer": {...}}: each line a request object
// as a JSON Lines line is one, "tab" and its fields.
struct OfferRequest {
    std::vector<QuoteRequest> Lines;
    offer::Customer Customer;
};

// A day of the calendar in the shop's local time.
struct CivilDate {
    int Year = 1970;
    unsigned Month = 1;  // 1..12
    unsigned Day = 1;    // 1..31

    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// The day `days` after `date`.
CivilDate AddDays(CivilDate date, int days);
// "2027-01-04", as the offer's JSON writes a date.
std::string IsoDate(CivilDate date);
// The day an ISO date "YYYY-MM-DD" names (as tests fix the clock), or
// nothing for any other text or a day the calendar has not.
std::optional<CivilDate> ParseIsoDate(std::string_view text);
// "04.01.2027", as the documents write it.
std::string RussianDate(CivilDate date);

// What makes one offer's number and dates: the day it is made on and a
// random value (from the system's source) that sets the number apart from
// every other made that day, by any process on any machine.
struct OfferMoment {
    CivilDate Today;
    std::uint64_t Random = 0;
};

// The moment of an offer made now: `fixedDay` where given (a test's fixed
// clock), else the local day, and a random value from std::random_device.
OfferMoment MomentNow(const std::optional<CivilDate>& fixedDay);

// "20270104-7K3MQX": the day, then six letters and digits that cannot be
// taken for one another over the phone (no I, L, O or U).
std::string OfferNumber(const OfferMoment& moment);

struct OfferLine {
    QuoteRequest Request;
    QuoteResult Answer;                     // the line's five texts, as --jsonl answers it
    std::int64_t Quantity = 0;              // the parsed quantity
    std::int64_t LineTotal = 0;             // roubles: Quantity × the per-unit price at it
    std::int64_t LineWeightHundredths = 0;  // kg × 100: Quantity × the shown unit weight
};

struct Offer {
    std::string Number;
    CivilDate Date;
    CivilDate ValidUntil;
    std::vector<OfferLine> Lines;
    std::int64_t Total = 0;  // roubles
    std::int64_t TotalWeightHundredths = 0;
    std::string VatText;  // "Без НДС" or "В том числе НДС 22 %: 3 606,56 руб."
    offer::Customer Customer;
};

// Why an offer was refused: the line at fault (1-based; 0 where the fault
// is not a line's) and its message, ready to be shown.
struct OfferRefusal {
    std::size_t Line = 0;
    std::string Message;
};

// The request of an offer from its JSON text (UTF-8), or why it is refused:
// not JSON, no lines, more than kMaxOfferLines, a line the JSON Lines
// reader refuses, a customer field that is not a string or is too long.
std::variant<OfferRequest, OfferRefusal> ReadOfferRequest(std::string_view json);

// The offer of `request`, every line priced by the engine with `shop`'s
// list; a line whose checks fail refuses the whole offer, naming it.
std::variant<Offer, OfferRefusal> MakeOffer(const OfferRequest& request, const ShopFile& shop,
                                            std::string_view decimalSeparator,
                                            const OfferMoment& moment);

// The tax line of a total in roubles at a rate in percent as the settings
// write it (OfferTerms::VatPercent, checked by VatRateFault; empty: no
// tax): "Без НДС", or "В том числе НДС 10,5 %: 1 234,56 руб.", the tax
// included in the total, total × rate ÷ (100 + rate) in kopecks, halves
// up, exact. The rate is written as Russian writes it, with a comma and
// without the zeros that say nothing ("10.50" as 10,5), a no-break space
// before the per cent sign.
std::string VatText(std::int64_t totalRoubles, std::string_view ratePercent);

// "12 345,00 руб.": roubles and kopecks as Russian documents write an
// amount, the groups of three joined by a no-break space.
std::string RoubleAmount(std::int64_t kopecks);
// "12,34": kilograms from hundredths, as the documents write a weight.
std::string KilogramAmount(std::int64_t hundredths);

}  // namespace framecalc::offer
