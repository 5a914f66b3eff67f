// The reader of one JSON Lines input line: a JSON object with "tab" and
// the request fields of that tab, as protocol/request_schema.h lists them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "quote/quote.h"

namespace framecalc::jsonl {

// Why a line was refused: a clear message naming the offending key, value
// or position.
struct ParseError {
    std::string Message;
};

// Reads lines one after another, reusing its parser's buffers. One per
// thread.
class RequestReader {
  public:
    RequestReader();
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // The request of the line; missing fields take the window's defaults, a
    // repeated key its last value.
    std::variant<QuoteRequest, ParseError> Read(std::string_view line);

  private:
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
};

}  // namespace framecalc::jsonl
