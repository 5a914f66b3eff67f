// A request written as a JSON Lines line holds it: "tab" and every field of
// its tab, from the request schemas, so that the line reads back as the
// same request (an offer's JSON carries each line's request so).
#pragma once

#include "protocol/json_writer.h"
#include "quote/quote.h"

namespace framecalc::jsonl {

// The request as one object, written as the next value of `json`.
void WriteRequest(JsonWriter& json, const QuoteRequest& request);

}  // namespace framecalc::jsonl
