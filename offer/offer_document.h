// An offer written out: JSON for programs, a printable HTML document. The
// PDF, which needs cairo and pango, is in offer/offer_pdf.h.
#pragma once

#include <string>
#include <string_view>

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

// {"error": message, "Line": n} for a refused offer (no "Line" for 0).
void AppendRefusalJson(std::string& out, const OfferRefusal& refusal);

// One self-contained HTML file (styles and drawings inside, nothing
// fetched): the shop's details at the top, the number, date and validity,
// the table of lines with their drawings, the totals and the tax line,
// laid out for A4 in print and for a phone's screen.
std::string OfferHtml(const Offer& offer, const ShopFile& shop);

}  // namespace framecalc::offer
