// The lines of JSON Lines input, cut from a byte stream that arrives in
// pieces of any size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace framecalc::jsonl {

// The longest line that is read, in bytes without its line break. A real
// request is a few hundred bytes; the limit keeps the memory of one process
// bounded whatever it is sent.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// The error line's text for a line over the limit.
std::string TooLongMessage(std::size_t maxLineBytes);

// One line cut from the input by LineSplitter below.
struct Line {
    std::string_view text;  // valid until the next call of the splitter
    bool tooLong = false;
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

}  // namespace framecalc::jsonl
