// The JSON Lines form of quote requests and answers, shared by
// framecalc-quote --jsonl, its tests and its fuzz target.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "quote/quote.h"

namespace framecalc::jsonl {

// Reads one input line (a JSON object with "tab" and the request fields) into
// a request. On failure returns a clear message naming the offending key,
// value or position.
struct ParseError {
    std::string Message;
};
std::variant<QuoteRequest, ParseError> ParseRequest(std::string_view line);

// Reads and answers lines one after another, reusing its parser's buffers.
// One per thread; the free functions below make a new one for every call.
class LineAnswerer {
  public:
    LineAnswerer();
    ~LineAnswerer();
    LineAnswerer(const LineAnswerer&) = delete;
    LineAnswerer& operator=(const LineAnswerer&) = delete;

    std::variant<QuoteRequest, ParseError> Parse(std::string_view line);
    // Appends the answer to `line` to `out`, without a line break; returns
    // true when the line was malformed (an error line).
    bool Answer(std::string& out, std::string_view line, std::string_view decimalSeparator);

  private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

// One output line, without the line break: the five result texts, the
// validation message or {"error":...}.
void AppendOutcome(std::string& out, const QuoteOutcome& outcome);
void AppendError(std::string& out, std::string_view message);

// The whole answer to one input line; `malformed` tells whether it was an
// error line.
void AnswerLine(std::string& out, std::string_view line, std::string_view decimalSeparator,
                bool& malformed);

// Appends `text` as a JSON string literal. Bytes that are not valid UTF-8
// become U+FFFD, so that the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace framecalc::jsonl
