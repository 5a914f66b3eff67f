#include "protocol/syntax_failure.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "quote/utf8.h"

namespace framecalc::jsonl {

namespace {

std::string_view Words(SyntaxFault fault) {
    return kSyntaxFaults[static_cast<std::size_t>(fault)].words;
}

// What the checker reads, by the name a message gives each.
enum class Token : std::uint8_t {
    BeginArray,
    EndArray,
    BeginObject,
    EndObject,
    NameSeparator,
    ValueSeparator,
    True,
    False,
    Null,
    String,
    Number,
    EndOfInput,
    AnyValue,  // only ever expected
    Fault,     // a token that is none: a fault within it
};

struct TokenName {
    Token token;
    std::string_view name;
};
constexpr std::array kTokenNames{
    TokenName{Token::BeginArray, "'['"},
    TokenName{Token::EndArray, "']'"},
    TokenName{Token::BeginObject, "'{'"},
    TokenName{Token::EndObject, "'}'"},
    TokenName{Token::NameSeparator, "':'"},
    TokenName{Token::ValueSeparator, "','"},
    TokenName{Token::True, "true literal"},
    TokenName{Token::False, "false literal"},
    TokenName{Token::Null, "null literal"},
    TokenName{Token::String, "string literal"},
    TokenName{Token::Number, "number literal"},
    TokenName{Token::EndOfInput, "end of input"},
    TokenName{Token::AnyValue, "'[', '{', or a literal"},
};

// Where in the text the fault stands, as its messages name it.
enum class Place : std::uint8_t { Value, ObjectKey, ObjectSeparator, Array, Object };

struct PlaceName {
    Place place;
    std::string_view name;
};
constexpr std::array kPlaceNames{
    PlaceName{Place::Value, "value"},
    PlaceName{Place::ObjectKey, "object key"},
    PlaceName{Place::ObjectSeparator, "object separator"},
    PlaceName{Place::Array, "array"},
    PlaceName{Place::Object, "object"},
};

// Each of these tables has a row per value of its enum, in the enum's order.
template <class Table, class Member>
constexpr bool InEnumOrder(const Table& table, Member member) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].*member) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InEnumOrder(kSyntaxFaults, &SyntaxFaultWords::fault));
static_assert(InEnumOrder(kTokenNames, &TokenName::token) &&
              kTokenNames.size() == static_cast<std::size_t>(Token::Fault));
static_assert(InEnumOrder(kPlaceNames, &PlaceName::place) &&
              kPlaceNames.size() == static_cast<std::size_t>(Place::Object) + 1);

// The control characters' names, for the message about one in a string.
constexpr std::array<std::string_view, 0x20> kControlNames{
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// The escapes with one letter after the backslash, and what each stands for.
struct ShortEscape {
    char letter;
    char meaning;
};
constexpr std::array<ShortEscape, 8> kShortEscapes{{{'"', '"'},
                                                    {'\\', '\\'},
                                                    {'/', '/'},
                                                    {'b', '\b'},
                                                    {'f', '\f'},
                                                    {'n', '\n'},
                                                    {'r', '\r'},
                                                    {'t', '\t'}}};

// The smallest magnitude that reading rounds to infinity: halfway between
// the largest double and 2^1024 (a tie goes to the even 2^1024).
constexpr std::string_view kFirstBeyondEveryDouble =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017"
    "977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273"
    "854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704"
    "342711559699508093042880177904174497792";

// The largest whole numbers of 64 bits, unsigned and negative.
constexpr std::string_view kLargestUnsigned = "18446744073709551615";
constexpr std::string_view kLargestNegative = "9223372036854775808";

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(unsigned char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(unsigned char c) {
    return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Whether the digits of a whole number, without leading zeros, stand for
// more than `largest`.
bool Exceeds(std::string_view digits, std::string_view largest) {
    return digits.size() != largest.size() ? digits.size() > largest.size() : digits > largest;
}

// Whether a JSON number lies beyond every double, so that reading it would
// give infinity. Decided on its decimal digits, exactly and without
// floating point: the same in every build and locale.
bool BeyondEveryDouble(std::string_view number) {
    std::size_t at = number.starts_with('-') ? 1 : 0;
    std::string digits;  // the significant ones, from the first that is not 0
    // The power of ten of the first significant digit, relative to the
    // exponent written, which is added at the end.
    long long power = -1;
    bool beforePoint = true;
    for (; at < number.size() && number[at] != 'e' && number[at] != 'E'; ++at) {
        const char c = number[at];
        if (c == '.') {
            beforePoint = false;
        } else if (!digits.empty() || c != '0') {
            if (digits.empty() && !beforePoint) {
                // A fraction's first significant digit: its place is known.
                power = -static_cast<long long>(at - number.find('.'));
            }
            digits += c;
        }
        if (beforePoint && !digits.empty()) {
            ++power;
        }
    }
    if (digits.empty()) {
        return false;  // zero
    }
    // The exponent written, held where it stays far beyond any double's
    // either way: the line's length bounds the digits before it.
    constexpr long long kFar = 1'000'000'000;
    long long exponent = 0;
    if (at < number.size()) {
        ++at;
        const bool negative = number[at] == '-';
        at += number[at] == '-' || number[at] == '+' ? 1 : 0;
        for (; at < number.size(); ++at) {
            exponent = std::min(kFar, exponent * 10 + (number[at] - '0'));
        }
        exponent = negative ? -exponent : exponent;
    }
    const long long thresholdPower = static_cast<long long>(kFirstBeyondEveryDouble.size()) - 1;
    if (power + exponent != thresholdPower) {
        return power + exponent > thresholdPower;
    }
    while (digits.ends_with('0')) {
        digits.pop_back();
    }
    // Equal up to the shorter one's length: the longer one is larger, as
    // the threshold ends in a digit other than 0.
    const std::size_t common = std::min(digits.size(), kFirstBeyondEveryDouble.size());
    const int order = std::string_view(digits).substr(0, common).compare(
        kFirstBeyondEveryDouble.substr(0, common));
    return order != 0 ? order > 0 : digits.size() >= kFirstBeyondEveryDouble.size();
}

// Whether a JSON number has neither fraction nor exponent and lies beyond
// every 64-bit integer of its sign.
bool WholeBeyond64Bits(std::string_view number) {
    if (number.find_first_of(".eE") != std::string_view::npos) {
        return false;
    }
    return number.starts_with('-') ? Exceeds(number.substr(1), kLargestNegative)
                                   : Exceeds(number, kLargestUnsigned);
}

// The first fault of a line: what it is, where, and what the message names
// with it.
struct Found {
    SyntaxFault fault;
    std::size_t byte = 0;  // counted from 1; one past the end for the end
    Place place = Place::Value;
    Token token = Token::Fault;  // the token found, for UnexpectedToken
    Token expected = Token::AnyValue;
    std::string_view number = {};  // for the numbers out of range
    unsigned char control = 0;
};

struct Scanned {
    Token token;
    std::size_t byte;  // the byte the token ends with, or at fault, from 1
    SyntaxFault fault = SyntaxFault::InvalidLiteral;
    std::string_view text = {};
    unsigned char control = 0;
};

// Reads the line token by token, left to right, stopping at the first fault
// as the answers have always placed it: a token's byte is its last one
// (a number's is the one after it), a fault's the first byte that cannot
// belong, the end of the line counts as the byte after it, and a NUL byte
// outside a string ends the text as the end of the line does.
class Scanner {
  public:
    explicit Scanner(std::string_view line)
        : text_(reinterpret_cast<const unsigned char*>(line.data())), size_(line.size()) {}

    Scanned Next() {
        if (!started_ && size_ > 0 && text_[0] == 0xEF) {
            // A byte-order mark at the start is skipped, a broken one refused.
            constexpr unsigned char kRest[] = {0xBB, 0xBF};
            for (std::size_t k = 1; k <= 2; ++k) {
                if (k >= size_ || text_[k] != kRest[k - 1]) {
                    return FaultAt(k, SyntaxFault::InvalidByteOrderMark);
                }
            }
            at_ = 3;
        }
        started_ = true;
        while (at_ < size_ && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                               text_[at_] == '\r')) {
            ++at_;
        }
        const std::size_t start = at_;
        if (start >= size_ || text_[start] == 0) {
            return {Token::EndOfInput, start + 1};
        }
        switch (text_[start]) {
            case '[':
                return Single(Token::BeginArray);
            case ']':
                return Single(Token::EndArray);
            case '{':
                return Single(Token::BeginObject);
            case '}':
                return Single(Token::EndObject);
            case ':':
                return Single(Token::NameSeparator);
            case ',':
                return Single(Token::ValueSeparator);
            case 't':
                return Literal("true", Token::True);
            case 'f':
                return Literal("false", Token::False);
            case 'n':
                return Literal("null", Token::Null);
            case '"':
                return String();
            default:
                if (text_[start] == '-' || IsDigit(text_[start])) {
                    return Number();
                }
                return FaultAt(start, SyntaxFault::InvalidLiteral);
        }
    }

  private:
    // The byte at `i`, or 0 past the end, which no test below takes for
    // what it looks for.
    unsigned char At(std::size_t i) const { return i < size_ ? text_[i] : 0; }
    bool DigitAt(std::size_t i) const { return i < size_ && IsDigit(text_[i]); }

    static Scanned FaultAt(std::size_t i, SyntaxFault fault) {
        return {Token::Fault, i + 1, fault};
    }

    Scanned Single(Token token) {
        ++at_;
        return {token, at_};
    }

    Scanned Literal(std::string_view word, Token token) {
        for (std::size_t k = 1; k < word.size(); ++k) {
            if (at_ + k >= size_ || text_[at_ + k] != static_cast<unsigned char>(word[k])) {
                return FaultAt(at_ + k, SyntaxFault::InvalidLiteral);
            }
        }
        at_ += word.size();
        return {token, at_};
    }

    Scanned Number() {
        const std::size_t start = at_;
        std::size_t i = start;
        if (At(i) == '-') {
            ++i;
            if (!DigitAt(i)) {
                return FaultAt(i, SyntaxFault::NoDigitAfterMinus);
            }
        }
        if (At(i) == '0') {
            ++i;
        } else {
            while (DigitAt(i)) {
                ++i;
            }
        }
        if (At(i) == '.') {
            ++i;
            if (!DigitAt(i)) {
                return FaultAt(i, SyntaxFault::NoDigitAfterPoint);
            }
            while (DigitAt(i)) {
                ++i;
            }
        }
        if (At(i) == 'e' || At(i) == 'E') {
            ++i;
            if (At(i) == '+' || At(i) == '-') {
                ++i;
                if (!DigitAt(i)) {
                    return FaultAt(i, SyntaxFault::NoDigitAfterExponentSign);
                }
            } else if (!DigitAt(i)) {
                return FaultAt(i, SyntaxFault::NoDigitAfterExponent);
            }
            while (DigitAt(i)) {
                ++i;
            }
        }
        at_ = i;
        return {Token::Number, i, SyntaxFault::InvalidLiteral,
                std::string_view(reinterpret_cast<const char*>(text_) + start, i - start)};
    }

    // Four hex digits from `i` on: their value, or the first that is none.
    std::optional<int> Hex4(std::size_t i, std::size_t& bad) const {
        int value = 0;
        for (std::size_t k = i; k < i + 4; ++k) {
            if (k >= size_ || !IsHexDigit(text_[k])) {
                bad = k;
                return std::nullopt;
            }
            value = value * 16 + HexValue(text_[k]);
        }
        return value;
    }

    Scanned String() {
        std::size_t i = at_ + 1;
        while (true) {
            if (i >= size_) {
                return FaultAt(size_, SyntaxFault::UnclosedString);
            }
            const unsigned char c = text_[i];
            if (c == '"') {
                at_ = i + 1;
                return {Token::String, at_};
            }
            if (c == '\\') {
                const std::size_t letter = i + 1;
                if (At(letter) == 'u') {
                    std::size_t bad = 0;
                    const auto first = Hex4(letter + 1, bad);
                    if (!first) {
                        return FaultAt(bad, SyntaxFault::ShortUnicodeEscape);
                    }
                    i = letter + 5;
                    if (*first >= 0xDC00 && *first <= 0xDFFF) {
                        return FaultAt(i - 1, SyntaxFault::UnpairedLowSurrogate);
                    }
                    if (*first >= 0xD800 && *first <= 0xDBFF) {
                        // Only the escape of a low surrogate may follow.
                        if (At(i) != '\\') {
                            return FaultAt(i, SyntaxFault::UnpairedHighSurrogate);
                        }
                        if (At(i + 1) != 'u') {
                            return FaultAt(i + 1, SyntaxFault::UnpairedHighSurrogate);
                        }
                        const auto second = Hex4(i + 2, bad);
                        if (!second) {
                            return FaultAt(bad, SyntaxFault::ShortUnicodeEscape);
                        }
                        i += 6;
                        if (*second < 0xDC00 || *second > 0xDFFF) {
                            return FaultAt(i - 1, SyntaxFault::UnpairedHighSurrogate);
                        }
                    }
                    continue;
                }
                bool known = false;
                for (const ShortEscape& escape : kShortEscapes) {
                    known = known || (letter < size_ && text_[letter] == escape.letter);
                }
                if (!known) {
                    return FaultAt(letter, SyntaxFault::ForbiddenEscape);
                }
                i = letter + 1;
                continue;
            }
            if (c < 0x20) {
                Scanned fault = FaultAt(i, SyntaxFault::ControlCharacter);
                fault.control = c;
                return fault;
            }
            if (c < 0x80) {
                ++i;
                continue;
            }
            const std::size_t length = DecodeUtf8(text_ + i, size_ - i).length;
            if (length == 0) {
                return FaultAt(i + Utf8FaultOffset(text_ + i, size_ - i),
                               SyntaxFault::IllFormedUtf8);
            }
            i += length;
        }
    }

    const unsigned char* text_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool started_ = false;
};

// The token found where another was expected, as the fault it makes.
Found Unexpected(const Scanned& found, Place place, Token expected) {
    if (found.token == Token::Fault) {
        return {found.fault, found.byte, place, Token::Fault, expected, {}, found.control};
    }
    return {SyntaxFault::UnexpectedToken, found.byte, place, found.token, expected};
}

// The first fault of the line, read as JSON text: one value and nothing
// after it. The open arrays and objects are a stack, not a recursion: a
// line may be a megabyte of '['.
std::optional<Found> FirstFault(std::string_view line) {
    Scanner scanner(line);
    std::vector<bool> open;  // for each one open, whether it is an array
    std::optional<Found> wholeTooLarge;
    Scanned token = scanner.Next();
    while (true) {
        // `token` starts a value.
        switch (token.token) {
            case Token::BeginObject:
                token = scanner.Next();
                if (token.token == Token::EndObject) {
                    break;
                }
                if (token.token != Token::String) {
                    return Unexpected(token, Place::ObjectKey, Token::String);
                }
                if (token = scanner.Next(); token.token != Token::NameSeparator) {
                    return Unexpected(token, Place::ObjectSeparator, Token::NameSeparator);
                }
                open.push_back(false);
                token = scanner.Next();
                continue;
            case Token::BeginArray:
                token = scanner.Next();
                if (token.token == Token::EndArray) {
                    break;
                }
                open.push_back(true);
                continue;
            case Token::Number:
                if (BeyondEveryDouble(token.text)) {
                    return Found{SyntaxFault::NumberBeyondEveryDouble,
                                 token.byte,
                                 Place::Value,
                                 Token::Number,
                                 Token::AnyValue,
                                 token.text};
                }
                if (!wholeTooLarge && WholeBeyond64Bits(token.text)) {
                    wholeTooLarge = Found{SyntaxFault::WholeNumberBeyond64Bits,
                                          token.byte,
                                          Place::Value,
                                          Token::Number,
                                          Token::AnyValue,
                                          token.text};
                }
                break;
            case Token::True:
            case Token::False:
            case Token::Null:
            case Token::String:
                break;
            default:
                return Unexpected(token, Place::Value, Token::AnyValue);
        }
        // A value is complete: what may follow depends on what holds it.
        while (true) {
            token = scanner.Next();
            if (open.empty()) {
                if (token.token != Token::EndOfInput) {
                    return Unexpected(token, Place::Value, Token::EndOfInput);
                }
                return wholeTooLarge;
            }
            const bool inArray = open.back();
            if (token.token == (inArray ? Token::EndArray : Token::EndObject)) {
                open.pop_back();
                continue;
            }
            if (token.token != Token::ValueSeparator) {
                return inArray ? Unexpected(token, Place::Array, Token::EndArray)
                               : Unexpected(token, Place::Object, Token::EndObject);
            }
            token = scanner.Next();
            if (!inArray) {
                if (token.token != Token::String) {
                    return Unexpected(token, Place::ObjectKey, Token::String);
                }
                if (token = scanner.Next(); token.token != Token::NameSeparator) {
                    return Unexpected(token, Place::ObjectSeparator, Token::NameSeparator);
                }
                token = scanner.Next();
            }
            break;
        }
    }
}

// A number as it stood in the line, cut short if it is very long.
std::string NumberLiteral(std::string_view text) {
    constexpr std::size_t kShown = 40;
    return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

std::string Hex4Text(unsigned value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (std::size_t k = 4; k-- > 0; value >>= 4) {
        text[k] = kHex[value & 0xF];
    }
    return text;
}

// "U+0009 (HT) must be escaped to \u0009 or \t"
std::string ControlCharacterWords(unsigned char c) {
    const std::string hex = Hex4Text(c);
    std::string words =
        "U+" + hex + " (" + std::string(kControlNames[c]) + ") must be escaped to \\u" + hex;
    for (const ShortEscape& escape : kShortEscapes) {
        if (escape.meaning == static_cast<char>(c)) {
            words += std::string(" or \\") + escape.letter;
        }
    }
    return words;
}

std::string Describe(const Found& f) {
    const std::string at = " at byte " + std::to_string(f.byte) + ": ";
    switch (f.fault) {
        case SyntaxFault::NumberBeyondEveryDouble:
            return std::string(Words(f.fault)) + at + NumberLiteral(f.number);
        case SyntaxFault::WholeNumberBeyond64Bits:
            return std::string(Words(SyntaxFault::NumberBeyondEveryDouble)) + ": " +
                   NumberLiteral(f.number) + " " + std::string(Words(f.fault));
        default:
            break;
    }
    std::string message = "not valid JSON" + at + "syntax error while parsing " +
                          std::string(kPlaceNames[static_cast<std::size_t>(f.place)].name) + " - " +
                          std::string(Words(f.fault));
    if (f.fault == SyntaxFault::ControlCharacter) {
        message += " " + ControlCharacterWords(f.control);
    } else if (f.fault == SyntaxFault::UnexpectedToken) {
        message += " " + std::string(kTokenNames[static_cast<std::size_t>(f.token)].name) +
                   "; expected " +
                   std::string(kTokenNames[static_cast<std::size_t>(f.expected)].name);
    }
    return message;
}

}  // namespace

std::string SyntaxFailure(std::string_view line, std::string_view simdjsonReason) {
    if (const auto found = FirstFault(line)) {
        return Describe(*found);
    }
    return "not valid JSON: " + std::string(simdjsonReason);
}

}  // namespace framecalc::jsonl
