// The JSON Lines form of quote requests and answers, shared by
// framecalc-quote --jsonl, the HTTP service, the WebAssembly module, their
// tests and the fuzz target: the line splitter, the request reader and the
// answer writer in their own files, put together here, and the settings as
// JSON.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/answer_writer.h"
#include "protocol/json_writer.h"
#include "protocol/line_splitter.h"
#include "protocol/request_reader.h"
#include "protocol/settings_json.h"
#include "quote/quote.h"

namespace framecalc::jsonl {

// Reads, quotes and answers lines one after another, reusing its reader's
// buffers. One per thread.
class LineAnswerer {
  public:
    std::variant<QuoteRequest, ParseError> Parse(std::string_view line);
    // Appends the answer to `line` to `out`, without a line break; returns
    // true when the line was malformed (an error line).
    bool Answer(std::string& out, std::string_view line, const QuoteContext& context);
    // The same for a line cut by a LineSplitter of `maxLineBytes`, with the
    // line break after it: one too long gets its error line.
    bool Answer(std::string& out, const Line& line, const QuoteContext& context,
                std::size_t maxLineBytes = kMaxLineBytes);

  private:
    RequestReader reader_;
};

}  // namespace framecalc::jsonl
