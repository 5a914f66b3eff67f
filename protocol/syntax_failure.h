// Why a line that simdjson refused is no JSON, in words that name the byte
// and the token at fault. Only the request reader asks, and only for a line
// already refused: simdjson says that a line is wrong, not where.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace framecalc::jsonl {

// The faults the syntax checker tells apart, the first one in the line
// deciding. Each is worded by its row of kSyntaxFaults.
enum class SyntaxFault : std::uint8_t {
    InvalidByteOrderMark,
    InvalidLiteral,
    NoDigitAfterMinus,
    NoDigitAfterPoint,
    NoDigitAfterExponent,
    NoDigitAfterExponentSign,
    UnclosedString,
    ShortUnicodeEscape,
    UnpairedHighSurrogate,
    UnpairedLowSurrogate,
    ForbiddenEscape,
    ControlCharacter,  // the words go on with the character and its escapes
    IllFormedUtf8,
    UnexpectedToken,          // the words go on with the token found and the one expected
    NumberBeyondEveryDouble,  // valid JSON, but no double holds it
    WholeNumberBeyond64Bits,  // valid JSON, but no 64-bit integer holds it
};

struct SyntaxFaultWords {
    SyntaxFault fault;
    std::string_view words;
};

// The words the answers have always used for each fault.
inline constexpr std::array kSyntaxFaults{
    SyntaxFaultWords{SyntaxFault::InvalidByteOrderMark,
                     "invalid BOM; must be 0xEF 0xBB 0xBF if given"},
    SyntaxFaultWords{SyntaxFault::InvalidLiteral, "invalid literal"},
    SyntaxFaultWords{SyntaxFault::NoDigitAfterMinus, "invalid number; expected digit after '-'"},
    SyntaxFaultWords{SyntaxFault::NoDigitAfterPoint, "invalid number; expected digit after '.'"},
    SyntaxFaultWords{SyntaxFault::NoDigitAfterExponent,
                     "invalid number; expected '+', '-', or digit after exponent"},
    SyntaxFaultWords{SyntaxFault::NoDigitAfterExponentSign,
                     "invalid number; expected digit after exponent sign"},
    SyntaxFaultWords{SyntaxFault::UnclosedString, "invalid string: missing closing quote"},
    SyntaxFaultWords{SyntaxFault::ShortUnicodeEscape,
                     "invalid string: '\\u' must be followed by 4 hex digits"},
    SyntaxFaultWords{SyntaxFault::UnpairedHighSurrogate,
                     "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
    SyntaxFaultWords{SyntaxFault::UnpairedLowSurrogate,
                     "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
    SyntaxFaultWords{SyntaxFault::ForbiddenEscape,
                     "invalid string: forbidden character after backslash"},
    SyntaxFaultWords{SyntaxFault::ControlCharacter, "invalid string: control character"},
    SyntaxFaultWords{SyntaxFault::IllFormedUtf8, "invalid string: ill-formed UTF-8 byte"},
    SyntaxFaultWords{SyntaxFault::UnexpectedToken, "unexpected"},
    SyntaxFaultWords{SyntaxFault::NumberBeyondEveryDouble, "number out of range"},
    SyntaxFaultWords{SyntaxFault::WholeNumberBeyond64Bits, "(whole numbers must fit in 64 bits)"},
};

// Where and why `line` is not JSON (RFC 8259), read without building
// anything and without recursion. Two readings are the answers' own: a
// byte-order mark at the start is skipped, and a NUL byte outside a string
// ends the text. `simdjsonReason` is simdjson's own message, the answer
// where the line holds no fault this check knows (a nesting deeper than
// simdjson takes, bytes after such a NUL).
std::string SyntaxFailure(std::string_view line, std::string_view simdjsonReason);

}  // namespace framecalc::jsonl
