/*
 * Turns one line of JSON into a quote request and the quote's outcome back into one line of JSON.
 * AnswerLine runs the whole path: ParseRequest parses the text, picks the reader for the object's
 * tab, and the request goes to Calc, whose outcome is written out by hand. A fault found by a
 * reader is thrown as Bad and caught in ParseRequest, so callers see a ParseError value instead.
 * Texts in the output pass through AppendJsonString, which keeps them valid JSON whatever bytes
 * they hold. The functions share no state between calls.
 */
#include "cli/jsonl.h"

#include "quote/named_values.h"

#include <array>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace framecalc::jsonl {

namespace {

using nlohmann::json;

// Thrown inside this file only, to end the reading of one line.
struct Bad {
    std::string message;
};

// Makes keys and values visible in messages, with control characters escaped. AppendError escapes
// the message once more, so a key a"b appears in the message as "a\"b" and on the output line with
// those quotes and backslashes escaped again.
std::string Quoted(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

const char* TypeName(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        case json::value_t::binary:
            return "binary data";
        case json::value_t::discarded:
            return "nothing";
        // Covers the signed, unsigned and floating-point kinds, which a sender need not tell
        // apart.
        default:
            return "a number";
    }
}

// Nothing is converted: "WidthText":600 is refused as a number, while "600" is taken as it stands,
// even if it is no sensible width. Judging the text is not done here.
void ReadText(const std::string& key, const json& value, std::string& field) {
    if (!value.is_string()) {
        throw Bad{"key " + Quoted(key) + " must be a string, not " + TypeName(value)};
    }
    field = value.get<std::string>();
}

void ReadFlag(const std::string& key, const json& value, bool& field) {
    if (!value.is_boolean()) {
        throw Bad{"key " + Quoted(key) + " must be true or false, not " + TypeName(value)};
    }
    field = value.get<bool>();
}

// Looks the text up in the table of names and stores the matching value. On a miss the message
// lists the names from that same table, so a new entry shows up in it without a change here.
template <class E, std::size_t N>
void ReadNamed(const std::string& key, const json& value, const std::array<NamedValue<E>, N>& names,
               E& field) {
    if (!value.is_string()) {
        throw Bad{"key " + Quoted(key) + " must be a string, not " + TypeName(value)};
    }
    // Refers to the string inside `value` without copying it. The type check above has to come
    // first: get_ref on another type throws a json exception, which the handler for Bad in
    // ParseRequest would not catch.
    const std::string& text = value.get_ref<const std::string&>();
    if (const auto found = FindNamed(names, text)) {
        field = *found;
        return;
    }
    std::string allowed;
    for (const auto& named : names) {
        allowed += allowed.empty() ? "" : ", ";
        allowed += Quoted(named.name);
    }
    throw Bad{"unknown value " + Quoted(text) + " for key " + Quoted(key) + " (expected " +
              allowed + ")"};
}

[[noreturn]] void UnknownKey(const std::string& key, std::string_view tab) {
    throw Bad{"unknown key " + Quoted(key) + " for tab " + Quoted(tab)};
}

// Keys that are left out keep the defaults of FrameRequest. The json object holds its keys sorted,
// so with several faults the one reported belongs to the first key in that order, not the first on
// the line.
FrameRequest ReadFrame(const json& object) {
    FrameRequest r;
    for (const auto& [key, value] : object.items()) {
        // The reader gets the whole object, so the key that selected it turns up here too and
        // would otherwise be refused as unknown.
        if (key == "tab") {
            continue;
        } else if (key == "WidthText") {
            ReadText(key, value, r.WidthText);
        } else if (key == "HeightText") {
            ReadText(key, value, r.HeightText);
        } else if (key == "QuantityText") {
            ReadText(key, value, r.QuantityText);
        } else if (key == "FrameMaterial") {
            ReadNamed(key, value, kFrameMaterialNames, r.FrameMaterial);
        } else if (key == "FrameBase") {
            ReadNamed(key, value, kFrameBaseNames, r.FrameBase);
        } else if (key == "Steklo") {
            ReadFlag(key, value, r.Steklo);
        } else {
            UnknownKey(key, "frame");
        }
    }
    return r;
}

PocketRequest ReadPocket(const json& object) {
    PocketRequest r;
    // Stays empty when the key is absent, which a plain bool could not tell from false. The
    // default depends on PocketKind, and MountingApplies sorts before it, so the choice has to
    // wait until the loop has ended. An explicit false with a flat pocket stays false.
    std::optional<bool> applies;
    for (const auto& [key, value] : object.items()) {
        if (key == "tab") {
            continue;
        } else if (key == "WidthText") {
            ReadText(key, value, r.WidthText);
        } else if (key == "HeightText") {
            ReadText(key, value, r.HeightText);
        } else if (key == "QuantityText") {
            ReadText(key, value, r.QuantityText);
        } else if (key == "PocketKind") {
            ReadNamed(key, value, kPocketKindNames, r.PocketKind);
        } else if (key == "PocketMounting") {
            ReadNamed(key, value, kPocketMountingNames, r.PocketMounting);
        } else if (key == "MountingApplies") {
            bool flag = false;
            ReadFlag(key, value, flag);
            applies = flag;
        } else {
            UnknownKey(key, "pocket");
        }
    }
    // As the window sets it: the mounting group shows for flat pockets only.
    r.MountingApplies = applies.value_or(r.PocketKind == PocketKind::Flat);
    return r;
}

TornRequest ReadTorn(const json& object) {
    TornRequest r;
    for (const auto& [key, value] : object.items()) {
        if (key == "tab") {
            continue;
        } else if (key == "FramesText") {
            ReadText(key, value, r.FramesText);
        } else if (key == "QuantityText") {
            ReadText(key, value, r.QuantityText);
        } else if (key == "TornFormat") {
            ReadNamed(key, value, kTornFormatNames, r.TornFormat);
        } else if (key == "TornOrientation") {
            ReadNamed(key, value, kTornOrientationNames, r.TornOrientation);
        } else if (key == "ColourWord") {
            // Taken as free text: no table of names limits the colour here.
            ReadText(key, value, r.ColourWord);
        } else {
            UnknownKey(key, "torn");
        }
    }
    return r;
}

// nlohmann's messages carry a prefix and, at the end, the bytes last read,
// which need not be valid text; keep only the reason.
std::string ParseFailureReason(std::string reason) {
    if (const auto bracket = reason.find("] ");
        reason.rfind("[json.exception.", 0) == 0 && bracket != std::string::npos) {
        reason.erase(0, bracket + 2);
    }
    // The position goes because ParseFailure gives the byte itself.
    if (reason.rfind("parse error at ", 0) == 0) {
        if (const auto colon = reason.find(": "); colon != std::string::npos) {
            reason.erase(0, colon + 2);
        }
    }
    if (const auto lastRead = reason.find("; last read:"); lastRead != std::string::npos) {
        reason.erase(lastRead);
    }
    return reason;
}

// The position counts bytes, not characters: a Cyrillic letter in UTF-8 advances it by two.
std::string ParseFailure(const nlohmann::json::parse_error& e) {
    return "not valid JSON at byte " + std::to_string(e.byte) + ": " + ParseFailureReason(e.what());
}

}  // namespace

std::variant<QuoteRequest, ParseError> ParseRequest(std::string_view line) {
    json object;
    try {
        // The whole line must be one JSON value, so text after the closing brace is an error, and
        // so is an empty line.
        object = json::parse(line.begin(), line.end());
    } catch (const json::parse_error& e) {
        // parse_error derives from json::exception, so this handler must stay first or the byte
        // position would be lost.
        return ParseError{ParseFailure(e)};
    } catch (const json::exception& e) {
        // A number beyond what a double holds, for one.
        return ParseError{std::string("not valid JSON: ") + ParseFailureReason(e.what())};
    }
    if (!object.is_object()) {
        return ParseError{std::string("the line must be a JSON object, not ") + TypeName(object)};
    }
    const auto tab = object.find("tab");
    if (tab == object.end()) {
        return ParseError{R"(missing key "tab" (expected "frame", "pocket" or "torn"))"};
    }
    // Covers the readers as well, so the first fault ends the line and no half-filled request is
    // returned.
    try {
        if (!tab->is_string()) {
            throw Bad{std::string(R"(key "tab" must be a string, not )") + TypeName(*tab)};
        }
        const std::string& name = tab->get_ref<const std::string&>();
        if (name == "frame") {
            return QuoteRequest{ReadFrame(object)};
        }
        if (name == "pocket") {
            return QuoteRequest{ReadPocket(object)};
        }
        if (name == "torn") {
            return QuoteRequest{ReadTorn(object)};
        }
        throw Bad{"unknown value " + Quoted(name) +
                  R"( for key "tab" (expected "frame", "pocket" or "torn"))"};
    } catch (const Bad& bad) {
        return ParseError{bad.message};
    }
}

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out += kHex[c >> 4];
                        out += kHex[c & 0xF];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // A multi-byte sequence: copy it when it is well-formed UTF-8.
        std::size_t length = 0;
        std::uint32_t cp = 0;
        // The high bits of the first byte give the length, and its low bits start the code point.
        // A stray continuation byte, or one from 0xF8 up, matches no case and leaves the length 0,
        // which counts as malformed.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        }
        // The length is checked against the text before the loop reads on, so a sequence cut off
        // at the end is never read past.
        bool ok = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            ok = (d & 0xC0) == 0x80;
            // Each following byte adds six bits: D0 A0 starts as 0x10 and becomes 0x420, the
            // letter Р.
            cp = (cp << 6) | (d & 0x3F);
        }
        // Indexed by length: the smallest code point that needs that many bytes. C0 AF decodes to
        // 0x2F, below 0x80, and is refused as overlong. ED A0 80 decodes to 0xD800, a surrogate,
        // which UTF-8 does not allow.
        static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= kMinimum[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // Moves on by one byte, not by the claimed length, so that good text after a broken
            // start survives: D0 41 gives U+FFFD and then A. A cut-off E2 82 gives two
            // replacements.
            ++i;
        }
    }
    out += '"';
}

// The keys are plain literals that need no escaping and come in a fixed order; the values go
// through AppendJsonString.
void AppendOutcome(std::string& out, const QuoteOutcome& outcome) {
    if (const auto* message = std::get_if<ValidationMessage>(&outcome)) {
        out += R"({"ValidationMessage":)";
        AppendJsonString(out, message->Text);
        out += '}';
        return;
    }
    const auto& r = std::get<QuoteResult>(outcome);
    out += R"({"UnitPriceText":)";
    AppendJsonString(out, r.UnitPriceText);
    out += R"(,"BatchPriceText":)";
    AppendJsonString(out, r.BatchPriceText);
    out += R"(,"WeightText":)";
    AppendJsonString(out, r.WeightText);
    out += R"(,"SummaryLine":)";
    AppendJsonString(out, r.SummaryLine);
    out += R"(,"DescriptionText":)";
    AppendJsonString(out, r.DescriptionText);
    out += '}';
}

void AppendError(std::string& out, std::string_view message) {
    out += R"({"error":)";
    AppendJsonString(out, message);
    out += '}';
}

// Adds to `out` without clearing it, so a caller can collect several answers. `malformed` is set
// on both paths and needs no reset between lines. A request that Calc turns down with a
// ValidationMessage was still well formed and leaves it false.
void AnswerLine(std::string& out, std::string_view line, std::string_view decimalSeparator,
                bool& malformed) {
    auto parsed = ParseRequest(line);
    if (const auto* error = std::get_if<ParseError>(&parsed)) {
        malformed = true;
        AppendError(out, error->Message);
        return;
    }
    malformed = false;
    AppendOutcome(out, Calc(std::get<QuoteRequest>(parsed), decimalSeparator));
}

}  // namespace framecalc::jsonl
