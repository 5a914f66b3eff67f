// The JSON Lines form of quote requests and answers, shared by
// framecalc-quote --jsonl, the HTTP service, the WebAssembly module, their
// tests and the fuzz target.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/shop.h"
#include "quote/quote.h"

namespace framecalc::jsonl {

// The longest line that is read, in bytes without its line break. A real
// request is a few hundred bytes; the limit keeps the memory of one process
// bounded whatever it is sent.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// Reads one input line (a JSON object with "tab" and the request fields) into
// a request. On failure returns a clear message naming the offending key,
// value or position.
struct ParseError {
    std::string Message;
};
std::variant<QuoteRequest, ParseError> ParseRequest(std::string_view line);

// One line cut from the input by LineSplitter below.
struct Line {
    std::string_view text;  // valid until the next call of the splitter
    bool tooLong = false;
};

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
    bool Answer(std::string& out, std::string_view line, const QuoteContext& context);
    // The same for a line cut by a LineSplitter of `maxLineBytes`, with the
    // line break after it: one too long gets its error line.
    bool Answer(std::string& out, const Line& line, const QuoteContext& context,
                std::size_t maxLineBytes = kMaxLineBytes);

  private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

// Cuts a byte stream that arrives in pieces of any size into lines: LF or
// CR LF ends a line, the last line needs no break, empty lines are skipped
// and a UTF-8 byte-order mark at the very start is dropped. A line longer
// than the limit is never held whole: its bytes are dropped as they come,
// and it is handed on as too long.
class LineSplitter {
  public:
    explicit LineSplitter(std::size_t maxLineBytes = kMaxLineBytes);

    // The next piece of input; it must stay valid until Next() returns
    // nothing. Call only when Next() has returned nothing.
    void Feed(std::string_view bytes);
    // The next complete line of what was fed, or nothing when more input
    // is needed.
    std::optional<Line> Next();
    // At the end of the input: the last line if it had no line break.
    std::optional<Line> Finish();

    std::size_t MaxLineBytes() const { return maxLine_; }

  private:
    std::optional<Line> Complete(std::string_view text);
    void Keep(std::string_view bytes);

    std::size_t maxLine_;
    std::string_view piece_;
    std::string pending_;  // the start of a line that began in an earlier piece
    bool pendingHanded_ = false;
    bool discarding_ = false;
    std::size_t bomSeen_ = 0;  // bytes of the byte-order mark matched so far
    bool bomDecided_ = false;
};

// The error line's text for a line over the limit.
std::string TooLongMessage(std::size_t maxLineBytes);

// One output line, without the line break: the five result texts, the
// validation message or {"error":...}.
void AppendOutcome(std::string& out, const QuoteOutcome& outcome);
void AppendError(std::string& out, std::string_view message);

// The whole answer to one input line; `malformed` tells whether it was an
// error line.
void AnswerLine(std::string& out, std::string_view line, const QuoteContext& context,
                bool& malformed);

// A shop's settings as one JSON object with a line break, as
// framecalc-quote --settings prints them: the four contacts,
// "DemonstrationBuild" (true while any is a placeholder), "File" (the
// settings file read, or null; left out where `file` says so),
// "ContactsFrom" and, by role in the list's order, every rate in effect as
// {"Text": its decimal, "From": "file" or "default"}.
// Where the file lives is for the administrator (--settings), not for a
// service's clients.
enum class SettingsFile { Named, LeftOut };
void AppendSettings(std::string& out, const ShopFile& shop,
                    SettingsFile file = SettingsFile::Named);

// Reads settings as AppendSettings writes them (a page's settings file),
// reported as coming from `path`. The contacts are required; a rate whose
// text differs from the built-in one, or that says it is from a file,
// changes the list; a rate is refused as in a settings file.
std::variant<ShopFile, ShopFileFault> ParseSettings(std::string_view text, std::string_view path);

// Appends `text` as a JSON string literal. Bytes that are not valid UTF-8
// become U+FFFD, so that the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace framecalc::jsonl
