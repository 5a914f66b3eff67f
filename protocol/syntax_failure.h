// Why a line that simdjson refused is no JSON, in words that name the byte
// and the token at fault. Only the request reader asks, and only for a line
// already refused.
#pragma once

#include <string>
#include <string_view>

namespace framecalc::jsonl {

// `simdjsonReason` is simdjson's own message, the answer where no other
// reader finds a fault (a nesting deeper than simdjson takes).
std::string SyntaxFailure(std::string_view line, std::string_view simdjsonReason);

}  // namespace framecalc::jsonl
