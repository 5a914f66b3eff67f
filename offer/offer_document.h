// An offer written out: JSON for programs, a printable HTML document. The
// PDF, which needs cairo and pango, is in offer/offer_pdf.h.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "offer/offer.h"
#include "protocol/shop.h"

namespace framecalc::offer {

// The offer as one JSON object, without a line break:
//   {"Number", "Date", "ValidUntil" (ISO dates),
//    "Lines": [{"Request": the line's request as a JSON Lines line writes it,
//               the five answer texts, "Quantity", "LineTotal" (integer
//               roubles), "LineWeight" (kg, two decimals)}, ...],
//    "Total", "TotalWeight", "VatText",
//    "Shop": {"ShopName", "SiteBaseUrl", "SiteDisplayName", "OrderMailbox",
//             "ConsultPhone", "LegalName", "Inn", "Kpp", "Address", "Note"},
//    "Customer": {"Name", "Organisation", "Phone", "Email", "Comment"}}
void AppendOfferJson(std::string& out, const Offer& offer, const ShopFile& shop);

// An offer read back from its JSON, with the shop it names: its contacts
// and the [offer] table's texts, all that OfferHtml and OfferPdf read of a
// shop (the prices, the tax rate and the validity are not in the JSON: the
// shop keeps the built-in list and the defaults, which the documents do not
// show).
struct OfferWithShop {
    offer::Offer Offer;
    ShopFile Shop;
};

// What AppendOfferJson writes, read back so that writing it again gives
// the same text: every member it writes, of its kind, none other and none
// twice, amounts and quantities within kMaxOfferAmount, the totals the sums
// of the lines, each line's request read as a JSON Lines line is. Only
// "Customer" may be left out (an order's stored offer keeps its customer
// apart): the customer is then blank. The lines' prices are taken as they
// stand, never computed again, as the document the customer saw said them.
// A refusal's Line is the line at fault (1-based), 0 for the whole.
std::variant<OfferWithShop, OfferRefusal> ReadOfferJson(std::string_view json);

// {"error": message, "Line": n} for a refused offer (no "Line" for 0).
void AppendRefusalJson(std::string& out, const OfferRefusal& refusal);

// One self-contained HTML file (styles and drawings inside, nothing
// fetched): the shop's details at the top, the number, date and validity,
// the table of lines with their drawings, the totals and the tax line,
// laid out for A4 in print and for a phone's screen.
std::string OfferHtml(const Offer& offer, const ShopFile& shop);

}  // namespace framecalc::offer
