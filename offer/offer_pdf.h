// An offer as PDF, A4, with its fonts embedded as subsets: the same
// content and drawings as the HTML document, laid out with pango and
// painted with cairo. Not in the WebAssembly module (a browser prints the
// HTML document).
#pragma once

#include <string>
#include <variant>

#include "offer/offer.h"
#include "protocol/shop.h"

namespace framecalc::offer {

struct PdfFault {
    std::string Message;  // cairo's status, in words
};

std::variant<std::string, PdfFault> OfferPdf(const Offer& offer, const ShopFile& shop);

}  // namespace framecalc::offer
