// What the offer's two JSON readers share (offer.cpp reads a request,
// offer_json.cpp an offer back): the customer's fields and the names of
// JSON's kinds in refusals. Internal to offer/.
#pragma once

#include <optional>

#include <simdjson.h>

#include "offer/offer.h"

namespace framecalc::offer {

// "список", "объект", ...: what a refusal says a value is instead.
const char* KindName(simdjson::dom::element_type type);

// The customer's fields into `customer`: each a string of text, not too
// long, none other.
std::optional<OfferRefusal> ReadCustomer(simdjson::dom::element value, Customer& customer);

}  // namespace framecalc::offer
