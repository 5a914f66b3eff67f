// JSON text as the programs write it: string literals that are always valid
// JSON, and one writer of objects and arrays for the answers, the settings
// and the forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace framecalc::jsonl {

// Appends `text` as a JSON string literal. Bytes that are not valid UTF-8
// become U+FFFD, so that the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

// The same for a text known to be well-formed UTF-8, as every quote's text
// is: only the escapes to find, sixteen bytes at a step. Bytes that are not
// text go out as they are.
void AppendWellFormedJsonString(std::string& out, std::string_view text);

// A member's key. One written as a literal is checked when it is compiled
// to need no escape and goes out as it stands, which an answer's five keys
// want: escaping them cost the batch some 6 %. Any other is escaped.
class JsonKey {
  public:
    template <std::size_t N>
    consteval JsonKey(const char (&name)[N]) : text_(name, N - 1), plain_(true) {
        for (const char c : text_) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
                throw "a literal key must be plain ASCII";
            }
        }
    }
    static JsonKey Text(std::string_view text) { return JsonKey(text, false); }

  private:
    friend class JsonWriter;
    constexpr JsonKey(std::string_view text, bool plain) : text_(text), plain_(plain) {}

    std::string_view text_;
    bool plain_;
};

// Writes members and items with the commas between them. Its texts go
// through AppendJsonString, or for texts known to be text (an answer's,
// checked as a whole afterwards) through AppendWellFormedJsonString.
class JsonWriter {
  public:
    enum class Texts { Checked, WellFormed };

    explicit JsonWriter(std::string& out, Texts texts = Texts::Checked)
        : out_(out), texts_(texts) {}

    void Key(JsonKey key) {
        Separate();
        if (key.plain_) {
            out_ += '"';
            out_ += key.text_;
            out_ += "\":";
        } else {
            Text(key.text_);
            out_ += ':';
        }
        afterKey_ = true;
    }
    void String(JsonKey key, std::string_view value) {
        Key(key);
        Value(value);
    }
    void Value(std::string_view value) {
        Separate();
        Text(value);
    }
    void Bool(JsonKey key, bool value) { Literal(key, value ? "true" : "false"); }
    void Int(JsonKey key, int value) { Literal(key, std::to_string(value)); }
    void Int64(JsonKey key, std::int64_t value) { Literal(key, std::to_string(value)); }
    // An exact amount in hundredths as a number with two decimals, 12.34
    // for 1234: a weight that a program reads as the document shows it.
    void Hundredths(JsonKey key, std::int64_t hundredths);
    void Null(JsonKey key) { Literal(key, "null"); }
    // "key":[{...},...], an object an item, its members written by
    // `members(item)`.
    template <class Range, class Members>
    void Objects(JsonKey key, const Range& items, Members&& members) {
        Key(key);
        Open('[');
        for (const auto& item : items) {
            Open('{');
            members(item);
            Close('}');
        }
        Close(']');
    }
    void Open(char bracket) {
        Separate();
        out_ += bracket;
        first_ = true;
    }
    void Close(char bracket) {
        out_ += bracket;
        first_ = false;
    }

  private:
    void Literal(JsonKey key, std::string_view text) {
        Key(key);
        Separate();
        out_ += text;
    }
    void Text(std::string_view text) {
        if (texts_ == Texts::WellFormed) {
            AppendWellFormedJsonString(out_, text);
        } else {
            AppendJsonString(out_, text);
        }
    }
    // A comma before every item but the first of its object or array.
    void Separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_) {
            out_ += ',';
        }
        first_ = false;
    }

    std::string& out_;
    Texts texts_;
    bool first_ = true;
    bool afterKey_ = false;
};

}  // namespace framecalc::jsonl
