// The answer lines of JSON Lines, without their line breaks.
#pragma once

#include <string>
#include <string_view>

#include "protocol/json_writer.h"
#include "quote/quote.h"

namespace framecalc::jsonl {

// The five result texts or the validation message, as one object. A byte
// that is not text becomes U+FFFD where it stands.
void AppendOutcome(std::string& out, const QuoteOutcome& outcome);
// The same for an outcome whose texts are known to be well-formed UTF-8
// (quote.h's ContextTextsAreWellFormed tells): nothing to check.
void AppendWellFormedOutcome(std::string& out, const QuoteOutcome& outcome);

// The five result texts as members of the object `json` is writing (an
// answer line's, an offer line's).
void WriteResultMembers(JsonWriter& json, const QuoteResult& result);

// {"error":...} for a malformed line.
void AppendError(std::string& out, std::string_view message);

}  // namespace framecalc::jsonl
