// A refused line's reason, from the syntax check of our own, against the
// words the programs gave before it (nlohmann/json's parser and its
// exception's text, kept in nlohmann_syntax_failure.h): the same bytes for
// every kind of fault and for random spoilings of request lines.
#include <gtest/gtest.h>

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "protocol/line_splitter.h"
#include "protocol/request_reader.h"
#include "protocol/request_schema.h"
#include "protocol/syntax_failure.h"
#include "tests/protocol/nlohmann_syntax_failure.h"

namespace framecalc::jsonl {
namespace {

// What simdjson would have said; the answer where neither check finds a
// fault.
constexpr std::string_view kSimdjsonSays = "simdjson's reason";

// The enumerator's number is used as the row index, so the rows of kSyntaxFaults must stand in the
// order of the enumerators. Loops that read row.fault do not depend on this, but a row out of
// place would give the wrong words here.
std::string_view WordsOf(SyntaxFault fault) {
    return kSyntaxFaults[static_cast<std::size_t>(fault)].words;
}

// The kind of fault a message tells of, nothing for simdjson's own.
std::optional<SyntaxFault> KindOf(std::string_view message) {
    // Here a colon follows "JSON" directly, while a fault with a place goes on with " at byte ",
    // so the two openings cannot both match one message.
    if (message.starts_with("not valid JSON: ")) {
        return std::nullopt;
    }
    // A number beyond every double is known by its opening alone; its row in kSyntaxFaults is not
    // consulted.
    if (message.starts_with("number out of range at byte ")) {
        return SyntaxFault::NumberBeyondEveryDouble;
    }
    // This kind is known by how the message ends, so any text that comes to follow these words in
    // the message would break the match.
    if (message.ends_with(WordsOf(SyntaxFault::WholeNumberBeyond64Bits))) {
        return SyntaxFault::WholeNumberBeyond64Bits;
    }
    // Only the first " - " counts, and the fault's words must start right after its three
    // characters. Later dashes in the message are ignored.
    const auto dash = message.find(" - ");
    if (message.starts_with("not valid JSON at byte ") && dash != std::string_view::npos) {
        // The first row whose words open the rest of the message wins, whatever follows them. A
        // row whose words are the beginning of another row's must therefore stand after that other
        // row, or it would hide it.
        for (const auto& row : kSyntaxFaults) {
            if (message.substr(dash + 3).starts_with(row.words)) {
                return row.fault;
            }
        }
    }
    // ADD_FAILURE marks the test as failed but does not stop it. The empty result after it looks
    // the same as simdjson's own reason, so this record is what tells the two apart.
    ADD_FAILURE() << "a message of no known kind: " << message;
    return std::nullopt;
}

// The whole length is reserved at once, so that the cases with up to 100000 repeats do not grow
// the string step by step.
std::string Repeat(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// A line of exactly the longest length read, `head` and `tail` around a
// filling of `fill`.
std::string LongestLine(std::string_view head, char fill, std::string_view tail) {
    // The head and tail together must not exceed kMaxLineBytes, because the subtraction is
    // unsigned and would wrap to a huge count. With the head {"a":" of 6 bytes and a tail of 3
    // bytes, the filling is kMaxLineBytes - 9 characters.
    return std::string(head) + std::string(kMaxLineBytes - head.size() - tail.size(), fill) +
           std::string(tail);
}

// The smallest magnitude no double holds, and the largest that still
// rounds to one.
const std::string kBeyondDouble =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901"
    "79775872070963302864166928879109465555478519404026306574886715058206819089020007083836762"
    "73854845817711531764475730270069855571366959622842914819860834936475292719074168444365510"
    "704342711559699508093042880177904174497792";
// Changing the final digit from 2 to 1 gives the whole number just below kBeyondDouble, so the
// pair sits on both sides of the rounding edge. It must be defined after kBeyondDouble, since
// objects in one file are initialised in the order of their definition.
const std::string kLastDouble = kBeyondDouble.substr(0, kBeyondDouble.size() - 1) + "1";

// An empty fault means that the check should find nothing to place in the line, so the expected
// message carries the reason passed in from simdjson. The name in `what` only appears in failure
// messages.
struct Case {
    std::string what;
    std::string line;
    std::optional<SyntaxFault> fault;  // the kind the case is there for
};

using enum SyntaxFault;

// The expected kind also fixes which fault wins when a line has two. Mostly the first one met
// counts: 1e400x is out of range, not a bad literal. A whole number beyond 64 bits yields to a
// later fault, so [18446744073709551616,x] expects InvalidLiteral. Each call builds the list
// afresh, megabyte lines included.
std::vector<Case> HandPicked() {
    // This line is valid as it stands, so each case built from it has just the fault it adds.
    // Dropping its last character, for example, removes the closing brace and nothing else.
    const std::string request = R"({"tab":"frame","WidthText":"300","Steklo":true})";
    // Lines with a NUL byte pass an explicit length, since a string built from a plain literal
    // would stop at the NUL: "[1,\0]" needs its 5. A \x escape takes in every hex digit after it,
    // so a literal is split before "frame", whose f would otherwise join \xBF, and an A after an
    // escape is written \x41.
    std::vector<Case> cases = {
        // Literals and what is none.
        {"true cut short", "tru", InvalidLiteral},
        {"true misspelt", "trux", InvalidLiteral},
        {"null cut short", "[nul", InvalidLiteral},
        {"false misspelt", R"({"tab":"frame","Steklo":falsy})", InvalidLiteral},
        {"a capital", "True", InvalidLiteral},
        {"a plus sign", "+1", InvalidLiteral},
        {"a leading point", "[.5]", InvalidLiteral},
        {"NaN", R"({"a":NaN})", InvalidLiteral},
        {"single quotes", "{'tab':'frame'}", InvalidLiteral},
        {"a byte that is no text, outside a string", "\xFF", InvalidLiteral},
        // Numbers.
        {"a minus alone", "-", NoDigitAfterMinus},
        {"a minus before a letter", "[-a]", NoDigitAfterMinus},
        {"a point at the end", "1.", NoDigitAfterPoint},
        {"a point before the exponent", R"({"a":1.e5})", NoDigitAfterPoint},
        {"an exponent alone", "1e", NoDigitAfterExponent},
        {"an exponent before a bracket", "[2E]", NoDigitAfterExponent},
        {"an exponent's sign alone", "1e+", NoDigitAfterExponentSign},
        {"an exponent's sign before a letter", "[1e-x]", NoDigitAfterExponentSign},
        {"a leading zero", "01", UnexpectedToken},
        {"a leading zero in an array", "[-01]", UnexpectedToken},
        {"beyond every double", "1e999", NumberBeyondEveryDouble},
        {"beyond every double, in a request", R"({"tab":"frame","WidthText":1e99999})",
         NumberBeyondEveryDouble},
        {"beyond every double, negative", "[-1.8e308]", NumberBeyondEveryDouble},
        {"beyond every double, its exponent huge", "[12e5892199]", NumberBeyondEveryDouble},
        {"just beyond every double", "1.7976931348623159e308", NumberBeyondEveryDouble},
        {"the first magnitude beyond every double", kBeyondDouble, NumberBeyondEveryDouble},
        {"the same with a fraction and an exponent", "0.0" + kBeyondDouble + "e310",
         NumberBeyondEveryDouble},
        {"the first 40 of its digits, with an exponent",
         "0.0" + kBeyondDouble.substr(0, 40) + "e310", std::nullopt},
        {"the same with trailing zeros", "-" + kBeyondDouble + ".000e0", NumberBeyondEveryDouble},
        {"a whole number of 400 digits", "[1" + std::string(399, '0') + "]",
         NumberBeyondEveryDouble},
        {"beyond every double before the garbage after it", "1e400x", NumberBeyondEveryDouble},
        {"the largest double", "1.7976931348623157e308", std::nullopt},
        {"the last digits that round to a double", kLastDouble, WholeNumberBeyond64Bits},
        {"the last digits that round to a double, written short",
         "1.797693134862315807937289714053e308", std::nullopt},
        {"below every double", "[1e-400, -0.0e-99999]", std::nullopt},
        {"zero with a huge exponent", "0e99999", std::nullopt},
        {"a whole number beyond 64 bits", R"({"tab":"frame","x":123456789012345678901234567890})",
         WholeNumberBeyond64Bits},
        {"one beyond 64 unsigned bits", "18446744073709551616", WholeNumberBeyond64Bits},
        {"one below 64 signed bits", "[-9223372036854775809]", WholeNumberBeyond64Bits},
        {"the largest of 64 unsigned bits", "18446744073709551615", std::nullopt},
        {"the smallest of 64 signed bits", "-9223372036854775808", std::nullopt},
        {"the first of two whole numbers beyond 64 bits",
         "[18446744073709551617,-99999999999999999999]", WholeNumberBeyond64Bits},
        {"a fault after a whole number beyond 64 bits", "[18446744073709551616,x]", InvalidLiteral},
        {"a number where a key belongs", "{1e999:1}", UnexpectedToken},
        {"a number after a number", "[1 1e999]", UnexpectedToken},
        // Strings.
        {"unterminated", R"("abc)", UnclosedString},
        {"unterminated in a request", R"({"tab":"frame)", UnclosedString},
        {"a backslash at the end", R"(["a\)", ForbiddenEscape},
        {"an unknown escape", R"({"tab":"fr\ame"})", ForbiddenEscape},
        {"an escaped single quote", R"("\'")", ForbiddenEscape},
        {"a short \\u escape", R"("\u12")", ShortUnicodeEscape},
        {"a \\u escape with a letter beyond F", R"("\u12G4")", ShortUnicodeEscape},
        {"a \\u escape at the end", R"("\u)", ShortUnicodeEscape},
        {"a high surrogate alone", R"("\ud800")", UnpairedHighSurrogate},
        {"a high surrogate at the end", R"("\uD800)", UnpairedHighSurrogate},
        {"a high surrogate before another escape", R"("\ud800\n")", UnpairedHighSurrogate},
        {"a high surrogate before a backslash at the end", R"("\ud800\)", UnpairedHighSurrogate},
        {"a high surrogate before a letter", R"("\ud800\u0041")", UnpairedHighSurrogate},
        {"two high surrogates", R"("\uDBFF\uDBFF")", UnpairedHighSurrogate},
        {"a high surrogate before a short escape", R"("\ud800\u00")", ShortUnicodeEscape},
        {"a surrogate pair", R"(["\uDBFF\uDFFF","\ud83d\ude00"])", std::nullopt},
        {"a low surrogate alone", R"("\udc00")", UnpairedLowSurrogate},
        {"a low surrogate first", R"({"a":"\uDFFF\uD800"})", UnpairedLowSurrogate},
        {"every short escape", R"(["\"\\\/\b\f\n\r\t\u0000\u00e9"])", std::nullopt},
        // UTF-8 in a string, byte by byte.
        {"a continuation byte first", "\"\x80\"", IllFormedUtf8},
        {"an overlong '/'", "\"\xC0\xAF\"", IllFormedUtf8},
        {"a lead never used", "\"\xC1\xBF\"", IllFormedUtf8},
        {"a lead at the end", "\"\xC2", IllFormedUtf8},
        {"a lead before ASCII", "\"\xC2\x41\"", IllFormedUtf8},
        {"an overlong three bytes", "\"\xE0\x80\x80\"", IllFormedUtf8},
        {"three bytes cut short", "\"\xE0\xA0", IllFormedUtf8},
        {"three bytes, the last no continuation", "\"\xE1\x80\x41\"", IllFormedUtf8},
        {"a surrogate encoded", "\"\xED\xA0\x80\"", IllFormedUtf8},
        {"an overlong four bytes", "\"\xF0\x8F\xBF\xBF\"", IllFormedUtf8},
        {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", IllFormedUtf8},
        {"four bytes, the last no continuation", "\"\xF0\x9F\x98\x41\"", IllFormedUtf8},
        {"four bytes cut short", "\"\xF3\x80\x80", IllFormedUtf8},
        {"a lead beyond F4", "[\"\xF5\x80\x80\x80\"]", IllFormedUtf8},
        {"a byte never in UTF-8", "{\"tab\":\"frame\",\"WidthText\":\"\xFF\"}", IllFormedUtf8},
        {"the edges of well-formed UTF-8",
         "\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"
         "\x7F\"",
         std::nullopt},
        // Structure.
        {"a missing colon", R"({"tab" "frame"})", UnexpectedToken},
        {"a key alone", R"({"tab"})", UnexpectedToken},
        {"a garbled colon", R"({"tab"=)", InvalidLiteral},
        {"a missing comma", R"({"tab":"frame" "WidthText":"1"})", UnexpectedToken},
        {"a missing comma in an array", "[1 2]", UnexpectedToken},
        {"a comma before the brace", R"({"a":1,})", UnexpectedToken},
        {"a comma before the bracket", "[1,]", UnexpectedToken},
        {"a comma alone in an object", "{,}", UnexpectedToken},
        {"a comma alone in an array", "[,]", UnexpectedToken},
        {"a colon without a value", R"({"a":})", UnexpectedToken},
        {"a number as a key", R"({1:2})", UnexpectedToken},
        {"an object closed with a bracket", R"({"a":1])", UnexpectedToken},
        {"an array closed with a brace", "[1}", UnexpectedToken},
        {"a closing bracket alone", "]", UnexpectedToken},
        {"a colon alone", ":", UnexpectedToken},
        {"a line cut short", request.substr(0, request.size() - 1), UnexpectedToken},
        {"a line cut after a comma", R"({"tab":"frame",)", UnexpectedToken},
        {"a line cut after a colon", R"({"tab":)", UnexpectedToken},
        {"garbage after the object", request + "x", InvalidLiteral},
        {"a brace after the object", request + "}", UnexpectedToken},
        {"a second object", request + " {}", UnexpectedToken},
        {"a comma after the object", request + ",", UnexpectedToken},
        {"a request, then whitespace", " \t" + request + "\r\n ", std::nullopt},
        {"an empty line", "", UnexpectedToken},
        {"whitespace only", " \t\r ", UnexpectedToken},
        // A NUL byte outside a string ends the text as the line's end does.
        {"a NUL byte alone", std::string(1, '\0'), UnexpectedToken},
        {"a NUL byte after a comma", std::string("[1,\0]", 5), UnexpectedToken},
        {"a NUL byte after the object, then garbage", request + std::string("\0junk", 5),
         std::nullopt},
        // Byte-order marks.
        {"a byte-order mark at the start", "\xEF\xBB\xBF" + request, std::nullopt},
        {"half a byte-order mark", "\xEF\xBB" + request, InvalidByteOrderMark},
        {"a byte-order mark's first byte", "\xEF{}", InvalidByteOrderMark},
        {"a byte-order mark's first byte alone", "\xEF", InvalidByteOrderMark},
        {"a byte-order mark after a space", " \xEF\xBB\xBF{}", InvalidLiteral},
        {"a byte-order mark in the middle",
         R"({"tab":"frame")"
         "\xEF\xBB\xBF}",
         InvalidLiteral},
        {"a byte-order mark at the end", request + "\xEF\xBB\xBF", InvalidLiteral},
        {"a byte-order mark in a string",
         "{\"tab\":\"\xEF\xBB\xBF"
         "frame\"}",
         std::nullopt},
        // Deep nesting: beyond simdjson's 1024 levels nothing else is wrong.
        {"1025 arrays", Repeat("[", 1025) + Repeat("]", 1025), std::nullopt},
        {"2000 objects", Repeat(R"({"a":)", 2000) + "1" + Repeat("}", 2000), std::nullopt},
        {"100000 arrays with garbage at the bottom", Repeat("[", 100000) + "x", InvalidLiteral},
        {"deep arrays closed by a brace", Repeat("[", 5000) + "}", UnexpectedToken},
        {"deep objects closed by a bracket", Repeat(R"({"a":[)", 3000) + "1]]", UnexpectedToken},
        // Lines of the longest length read.
        {"a megabyte of '['", std::string(kMaxLineBytes, '['), UnexpectedToken},
        {"half a megabyte of arrays, closed",
         std::string(kMaxLineBytes / 2, '[') + std::string(kMaxLineBytes / 2, ']'), std::nullopt},
        {"a megabyte string with a bad byte at its end", LongestLine("{\"a\":\"", 'x', "\xFF\"}"),
         IllFormedUtf8},
        {"a megabyte string with a tab at its end", LongestLine("[\"", 'x', "\t\"]"),
         ControlCharacter},
        {"a megabyte string unterminated", LongestLine("\"", 'x', ""), UnclosedString},
        {"a megabyte whole number", LongestLine("[1", '0', "]"), NumberBeyondEveryDouble},
        {"a megabyte fraction that is almost zero", LongestLine("0.", '0', "1"), std::nullopt},
        {"a megabyte exponent", LongestLine("1e", '9', ""), NumberBeyondEveryDouble},
        {"a megabyte negative exponent", LongestLine("1e-", '9', ""), std::nullopt},
        {"a megabyte of spaces before a fault", LongestLine("", ' ', "{x"), InvalidLiteral},
    };
    // Every control character, in a string and in a key.
    for (int c = 0; c < 0x20; ++c) {
        // Building the byte with a count of one keeps the NUL of the first round. Tab, line feed
        // and carriage return belong here too: they are whitespace between tokens but not allowed
        // bare inside a string.
        cases.push_back({"control character " + std::to_string(c),
                         "[\"a" + std::string(1, static_cast<char>(c)) + "b\"]", ControlCharacter});
        // The control character is the whole key, so the fault lies on the very first byte after
        // the opening quote, and in a key rather than in a value.
        cases.push_back({"control character " + std::to_string(c) + " in a key",
                         "{\"" + std::string(1, static_cast<char>(c)) + "\":1}", ControlCharacter});
    }
    return cases;
}

// PrintToString writes unprintable bytes as escapes, which keeps NULs and broken UTF-8 readable in
// a failure. Lines over 80 bytes are cut and their full size is given, as some cases are a
// megabyte long.
std::string Shown(std::string_view text) {
    return text.size() <= 80 ? testing::PrintToString(std::string(text))
                             : testing::PrintToString(std::string(text.substr(0, 80))) + "... (" +
                                   std::to_string(text.size()) + " bytes)";
}

// Two separate things are checked for each case. The first comparison holds the new check to the
// reference, byte for byte. The second looks at the reference's message only, so it fails when the
// table names the wrong kind, even if both checks agree.
TEST(SyntaxFailure, WordsEachKindOfFaultAsTheAnswersAlwaysHave) {
    for (const Case& c : HandPicked()) {
        const std::string before = reference::SyntaxFailure(c.line, kSimdjsonSays);
        EXPECT_EQ(SyntaxFailure(c.line, kSimdjsonSays), before) << c.what << ": " << Shown(c.line);
        // The case shows the fault it is named for.
        EXPECT_EQ(KindOf(before), c.fault) << c.what << ": " << before;
    }
}

// This guards the table itself: a row added to kSyntaxFaults fails here until HandPicked has a
// case for it.
TEST(SyntaxFailure, EveryKindOfFaultHasItsCases) {
    std::map<SyntaxFault, int> cases;
    for (const Case& c : HandPicked()) {
        if (c.fault) {
            ++cases[*c.fault];
        }
    }
    for (const auto& row : kSyntaxFaults) {
        // Indexing the map adds a zero for a kind that was never counted, so a missing kind fails
        // with its words instead of throwing.
        EXPECT_GT(cases[row.fault], 0) << "no case for: " << row.words;
    }
}

// Valid request lines of every tab, from the schema: each field present or
// not, with texts that need escapes, and whitespace here and there.
class RequestLines {
  public:
    // The stored closures hold a pointer to this object and draw from its generator, so the object
    // must stay where it was built: the closures of a copy would still point to the first one.
    explicit RequestLines(std::mt19937& rng) : rng_(rng) {
        // Each schema has its own type. Wrapping its generator in a std::function lets them all
        // stand in one vector, from which Next can pick by index.
        ForEachSchema([&](const auto& schema) { tabs_.push_back(LinesOf(schema)); });
    }

    // One pick chooses the tab, and the call then builds a fresh line from that tab's schema. At
    // least one schema must exist, or Pick would divide by zero.
    std::string Next() { return tabs_[Pick(tabs_.size())](); }

  private:
    // The remainder gives 0 to n - 1, and n must not be zero. Every call uses up one number of the
    // shared generator, so an added or removed pick changes all the lines that come after it.
    std::size_t Pick(std::size_t n) { return rng_() % n; }

    // Three of the six entries are empty, so about half of the places get no whitespace.
    std::string Space() {
        static constexpr std::array<std::string_view, 6> kSpaces{"", "", "", " ", "\t", " \r\n "};
        return std::string(kSpaces[Pick(kSpaces.size())]);
    }

    std::string Text() {
        static constexpr std::array<std::string_view, 12> kTexts{"300",
                                                                 "40",
                                                                 "1",
                                                                 "0",
                                                                 "",
                                                                 "12,5",
                                                                 "Рамка",
                                                                 "€ 𝄞",
                                                                 R"(a\"b\\)",
                                                                 R"(\u0041\u00e9)",
                                                                 R"(\ud83d\ude00)",
                                                                 R"(\n\r\t\/)"};
        return "\"" + std::string(kTexts[Pick(kTexts.size())]) + "\"";
    }

    template <class Schema>
    std::function<std::string()> LinesOf(const Schema& schema) {
        // The schema is copied into the closure, which runs long after the reference passed in may
        // have ended.
        return [this, schema] {
            // The tab is always written and comes first. Every other field brings its own comma in
            // front, so whichever fields are left out, no comma is missing or left over.
            std::string line = "{" + Space() + "\"tab\"" + Space() + ":" + Space() + "\"" +
                               std::string(schema.tab) + "\"";
            ForEachField(schema, [&](const auto& field) {
                // A field is left out one time in four.
                if (Pick(4) == 0) {
                    return;
                }
                line += Space() + "," + Space() + "\"" + std::string(field.key) + "\"" + Space() +
                        ":" + Space();
                using Field = std::decay_t<decltype(field)>;
                // The kind of field decides which value is written: one of the field's own names,
                // a bare true or false, or a quoted text. Names go in unescaped, so this relies on
                // them having no quote, backslash or control character.
                if constexpr (kIsNamedField<Field>) {
                    line +=
                        "\"" + std::string((*field.names)[Pick(field.names->size())].name) + "\"";
                } else if constexpr (kIsFlagField<Field>) {
                    line += Pick(2) == 0 ? "true" : "false";
                } else {
                    line += Text();
                }
            });
            return line + Space() + "}";
        };
    }

    // This is a reference to a generator owned by the test and shared with Spoiler, so it must
    // outlive this object, and the order of calls on both decides which lines come out.
    std::mt19937& rng_;
    std::vector<std::function<std::string()>> tabs_;
};

// Spoils a valid line in the ways that reach each fault: bytes dropped,
// changed or added, pieces of JSON and of UTF-8 put in, numbers of every
// size in the place of a value, the line cut short.
class Spoiler {
  public:
    explicit Spoiler(std::mt19937& rng) : rng_(rng) {}

    // One to three spoilings are applied, each to the result of the one before. The line can still
    // come out valid, for instance when a byte is to be erased at the very end, so callers must
    // not take it for granted that it is refused.
    std::string Spoil(std::string line) {
        for (std::size_t times = 1 + Pick(3); times > 0; --times) {
            Once(line);
        }
        return line;
    }

  private:
    std::size_t Pick(std::size_t n) { return rng_() % n; }

    char Byte() {
        // The list has a NUL of its own in the middle, so its length has to come from sizeof and
        // not from a search for the terminator.
        static constexpr char kBytes[] =
            "{}[]:,\"\\ \t\r\n0123456789-+.eEtrufalsnbx/'\x00\x01\x1f\x7f\x80\xbf\xc0\xc2\xdf\xe0"
            "\xed\xef\xf0\xf4\xf5\xff";
        // One byte in eight is drawn from all 256 values, the rest from the list. The 1 taken from
        // sizeof leaves out the terminator that the compiler adds.
        return Pick(8) == 0 ? static_cast<char>(Pick(256)) : kBytes[Pick(sizeof kBytes - 1)];
    }

    std::string Piece() {
        static constexpr std::array<std::string_view, 40> kPieces{"\\u",
                                                                  "\\ud800",
                                                                  "\\udc00",
                                                                  "\\ud800\\u",
                                                                  "\\uDBFF\\uDFFF",
                                                                  "\\uD83D\\n",
                                                                  "\\x",
                                                                  "\\u12",
                                                                  "\\",
                                                                  "\"",
                                                                  "tru",
                                                                  "nul",
                                                                  "fals",
                                                                  "true",
                                                                  "null",
                                                                  "\xEF\xBB\xBF",
                                                                  "\xEF\xBB",
                                                                  "\xF0\x9F\x98",
                                                                  "\xE0\x80",
                                                                  "\xED\xA0\x80",
                                                                  "\xC3",
                                                                  "\xF4\x90",
                                                                  "[[[[",
                                                                  "]]]]",
                                                                  "{\"a\":",
                                                                  "}",
                                                                  ":",
                                                                  ",",
                                                                  ", ",
                                                                  "\t",
                                                                  "\r",
                                                                  "\n",
                                                                  "1e",
                                                                  "1e+",
                                                                  "-",
                                                                  "0.",
                                                                  "01",
                                                                  "[]",
                                                                  "{}",
                                                                  "\"\":"};
        // One piece in three is a generated number; the others come from the fixed list.
        if (Pick(3) == 0) {
            return Number();
        }
        return std::string(kPieces[Pick(kPieces.size())]);
    }

    // The result may start with a zero and is empty for a count of 0. Callers put a nonzero digit
    // or a point in front, so that it does not turn into a leading zero.
    std::string Digits(std::size_t count) {
        std::string digits;
        for (std::size_t i = 0; i < count; ++i) {
            digits += static_cast<char>('0' + Pick(10));
        }
        return digits;
    }

    // A number of any size, a third of them near the edge of the doubles
    // or of the 64-bit integers.
    std::string Number() {
        std::string number = Pick(3) == 0 ? "-" : "";
        // Three of the six outcomes fall to the default branch, so half of the numbers are
        // ordinary ones.
        switch (Pick(6)) {
            case 0: {  // the digits beyond every double, a few of them changed
                // The length asked for runs from 10 to beyond the string's end, where substr stops
                // at the last digit. Short prefixes lie a little below the edge, and the full
                // string lies right on it.
                std::string digits = kBeyondDouble.substr(0, 10 + Pick(kBeyondDouble.size()));
                // One of the last five digits is replaced, possibly by itself, which moves the
                // number slightly up or down. At least ten digits are present, so the index cannot
                // fall below zero.
                digits[digits.size() - 1 - Pick(std::min<std::size_t>(digits.size() - 1, 5))] =
                    static_cast<char>('0' + Pick(10));
                // The exponent makes up for where the point stands, so the magnitude stays at the
                // edge: one digit in front gives 1.797...e308, three digits give 179.7...e306.
                const std::size_t point = 1 + Pick(3);
                number += digits.substr(0, point) + "." + digits.substr(point) + "e" +
                          std::to_string(309 - point);
                break;
            }
            case 1:  // a whole number near 64 bits
                // One more digit puts the number around the limit: 18446744073709551610 to ...619
                // on both sides of the unsigned limit ...615, and 9223372036854775800 to ...809
                // around the signed one. Two more digits go well past 64 bits.
                number += (Pick(2) == 0 ? "1844674407370955161" : "922337203685477580") +
                          Digits(1 + Pick(2));
                break;
            case 2:  // a whole number of any length
                // The number has 1 to 400 digits. With 310 or more it is beyond every double, and
                // with 20 or fewer it fits in 64 bits.
                number += "1" + Digits(Pick(400));
                break;
            default:
                // The whole part is either a single 0 or a 1 with up to 19 digits after it, so it
                // never has a leading zero. The fraction and the exponent below always get at
                // least one digit, so this branch writes only well-formed numbers.
                number += Pick(2) == 0 ? "0" : "1" + Digits(Pick(20));
                if (Pick(2) == 0) {
                    number += "." + Digits(1 + Pick(20));
                }
                if (Pick(2) == 0) {
                    // The three signs, minus, plus and none, are equally likely. Half of the
                    // exponents are below 400, near the range of doubles, and the other half run
                    // up to 99999999, far outside it.
                    number += std::string(Pick(2) == 0 ? "e" : "E") +
                              std::string(Pick(3) == 0   ? "-"
                                          : Pick(2) == 0 ? "+"
                                                         : "") +
                              std::to_string(Pick(2) == 0 ? Pick(400) : Pick(100000000));
                }
        }
        return number;
    }

    void Once(std::string& line) {
        // The place may be one past the last byte, which lets the insertions append and also works
        // for an empty line. The cases that erase or change a byte have to test for that end
        // themselves.
        const std::size_t at = Pick(line.size() + 1);
        switch (Pick(9)) {
            case 0:
                if (at < line.size()) {
                    line.erase(at, 1);
                }
                break;
            case 1:
                line.insert(at, 1, Byte());
                break;
            case 2:
                if (at < line.size()) {
                    line[at] = Byte();
                }
                break;
            case 3:
                line.insert(at, Piece());
                break;
            case 4:
                // A byte-order mark counts only at the very start of a line, a place that a random
                // position would seldom hit.
                line.insert(0, Piece());
                break;
            case 5:
                // The place is never beyond the size, so this only shortens the line: 0 empties it
                // and the full size leaves it as it was.
                line.resize(at);
                break;
            case 6: {  // a value given as a number
                // Without a colon the search for the end starts at npos and finds nothing either,
                // so the test below covers both.
                const auto colon = line.find(':', at);
                // The search does not know about strings, so it may stop at a comma inside a text:
                // in "x":"12,5"} a 7 takes the place of "12 and leaves "x":7,5"}, which is a fault
                // of its own.
                const auto end = line.find_first_of(",}", colon);
                if (colon != std::string::npos && end != std::string::npos) {
                    line.replace(colon + 1, end - colon - 1, Number());
                }
                break;
            }
            case 7: {  // a piece said twice
                // The length runs from 0 to all that is left after the place. substr makes a copy
                // first, so inserting it into the same line is sound.
                const std::size_t length = Pick(line.size() - std::min(at, line.size()) + 1);
                line.insert(at, line.substr(at, length));
                break;
            }
            default:  // a value wrapped in arrays
                if (const auto colon = line.find(':', at); colon != std::string::npos) {
                    const std::size_t depth = 1 + Pick(3);
                    line.insert(colon + 1, std::string(depth, '['));
                    // The search starts after the brackets just put in, since the insertion has
                    // shifted the value by `depth`.
                    const auto end = line.find_first_of(",}", colon + 1 + depth);
                    // Half of the time one closing bracket fewer than `depth` is written, so an
                    // array stays open. The depth is at least 1, so the count cannot wrap. Without
                    // a comma or brace after the value, the brackets go to the line's end.
                    line.insert(end == std::string::npos ? line.size() : end,
                                std::string(depth - Pick(2), ']'));
                }
        }
    }

    std::mt19937& rng_;
};

TEST(SyntaxFailure, WordsRandomlySpoiltRequestLinesAsTheAnswersAlwaysHave) {
    constexpr int kLines = 200'000;
    // The seed is fixed, so a failing run can be repeated with the same build. Both generators
    // keep a reference to this object, so it has to be declared before them.
    std::mt19937 rng(20270104);
    RequestLines requests(rng);
    Spoiler spoiler(rng);
    // One reader and one parser serve all the lines, so anything left over from one line that
    // changed the answer to the next would show up as a difference.
    RequestReader reader;
    simdjson::dom::parser simdjson;
    // The key is empty for lines whose reason is simdjson's. An empty optional sorts before every
    // value, so that count is printed first.
    std::map<std::optional<SyntaxFault>, int> kinds;
    int refused = 0;
    int differing = 0;
    for (int n = 0; n < kLines; ++n) {
        const std::string line = spoiler.Spoil(requests.Next());
        const std::string before = reference::SyntaxFailure(line, kSimdjsonSays);
        const std::string now = SyntaxFailure(line, kSimdjsonSays);
        ++kinds[KindOf(before)];
        // The counter goes up only for lines that differ, because && stops early. All of them are
        // counted, but only the first ten are printed.
        if (now != before && ++differing <= 10) {
            ADD_FAILURE() << Shown(line) << "\n  now:    " << now << "\n  before: " << before;
        }
        // And as the reader answers a line that simdjson refuses.
        simdjson::dom::element document;
        // Only lines that simdjson refuses go on to the reader, since for the others a ParseError
        // cannot be expected.
        if (const auto code = simdjson.parse(line).get(document); code != simdjson::SUCCESS) {
            ++refused;
            const auto read = reader.Read(line);
            // ASSERT ends the test here, because std::get on the next line would throw if the
            // reader had answered with anything else.
            ASSERT_TRUE(std::holds_alternative<ParseError>(read)) << Shown(line);
            EXPECT_EQ(std::get<ParseError>(read).Message,
                      reference::SyntaxFailure(line, simdjson::error_message(code)))
                << Shown(line);
        }
    }
    // This also covers the differences past the tenth, which were counted but not printed.
    EXPECT_EQ(differing, 0);
    // The spoilings reach every kind of fault, and most lines are refused.
    for (const auto& row : kSyntaxFaults) {
        // A kind that no line reached is added to the map with 0 by this lookup, so it fails here
        // and also appears in the counts printed below.
        EXPECT_GT(kinds[row.fault], 0) << "no random line for: " << row.words;
    }
    // More than 100000 of the 200000 lines must be refused; otherwise the comparison with the
    // reader would have covered too few of them.
    EXPECT_GT(refused, kLines / 2);
    for (const auto& [kind, count] : kinds) {
        std::cout << (kind ? WordsOf(*kind) : "(none: simdjson's reason)") << ": " << count << "\n";
    }
}

}  // namespace
}  // namespace framecalc::jsonl
