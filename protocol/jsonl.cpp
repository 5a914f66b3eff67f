#include "protocol/jsonl.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "protocol/request_schema.h"
#include "quote/utf8.h"

namespace framecalc::jsonl {

namespace {

// One member of the line's object. Its texts point into the parser's
// buffers and live until the next line is parsed.
struct Member {
    enum class Kind { String, Boolean, Number, Null, Array, Object };
    std::string_view key;
    Kind kind = Kind::Null;
    std::string_view text;
    bool flag = false;
};

const char* KindName(Member::Kind kind) {
    switch (kind) {
        case Member::Kind::String:
            return "a string";
        case Member::Kind::Boolean:
            return "a boolean";
        case Member::Kind::Number:
            return "a number";
        case Member::Kind::Null:
            return "null";
        case Member::Kind::Array:
            return "an array";
        case Member::Kind::Object:
            return "an object";
    }
    return "a value";
}

Member::Kind KindOf(simdjson::dom::element_type type) {
    using T = simdjson::dom::element_type;
    switch (type) {
        case T::ARRAY:
            return Member::Kind::Array;
        case T::OBJECT:
            return Member::Kind::Object;
        case T::STRING:
            return Member::Kind::String;
        case T::BOOL:
            return Member::Kind::Boolean;
        case T::NULL_VALUE:
            return Member::Kind::Null;
        default:
            return Member::Kind::Number;
    }
}

// A number as it stood in the line, cut short if it is very long.
std::string NumberLiteral(std::string_view text) {
    constexpr std::size_t kShown = 40;
    return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

// Only asked when simdjson has refused a line: nlohmann's parser says
// where and why, which simdjson does not.
class FailureFinder final : public nlohmann::json_sax<nlohmann::json> {
  public:
    std::string failure;
    // The first whole number too large for 64 bits: valid JSON that
    // simdjson refuses and nlohmann reads as a double.
    std::string bigInteger;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t& text) override {
        if (bigInteger.empty() && text.find_first_of(".eE") == string_t::npos) {
            bigInteger = text;
        }
        return true;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        const std::string at = " at byte " + std::to_string(position) + ": ";
        if (e.id == kNumberOverflow) {
            failure = "number out of range" + at + NumberLiteral(Overflowed(e.what()));
        } else {
            failure = "not valid JSON" + at + Reason(e.what());
        }
        return false;
    }

  private:
    // nlohmann's out_of_range error for a number beyond every double.
    static constexpr int kNumberOverflow = 406;

    // The number in "number overflow parsing '1e999'".
    static std::string Overflowed(const std::string& message) {
        const auto open = message.find('\'');
        const auto close = message.rfind('\'');
        if (open == std::string::npos || close <= open) {
            return Reason(message);
        }
        return message.substr(open + 1, close - open - 1);
    }

    // nlohmann's messages carry a prefix and, at the end, the bytes last
    // read, which need not be valid text; keep only the reason.
    static std::string Reason(std::string reason) {
        if (const auto bracket = reason.find("] ");
            reason.rfind("[json.exception.", 0) == 0 && bracket != std::string::npos) {
            reason.erase(0, bracket + 2);
        }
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
};

std::string DescribeFailure(std::string_view line, simdjson::error_code code) {
    FailureFinder finder;
    if (!nlohmann::json::sax_parse(line.begin(), line.end(), &finder) && !finder.failure.empty()) {
        return finder.failure;
    }
    if (!finder.bigInteger.empty()) {
        return "number out of range: " + NumberLiteral(finder.bigInteger) +
               " (whole numbers must fit in 64 bits)";
    }
    return std::string("not valid JSON: ") + simdjson::error_message(code);
}

std::string Quoted(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

// Each reader of a member's value returns why it refused it, or nothing.
using Refusal = std::optional<std::string>;

Refusal ReadValue(const Member& m, std::string& field) {
    if (m.kind != Member::Kind::String) {
        return "key " + Quoted(m.key) + " must be a string, not " + KindName(m.kind);
    }
    field.assign(m.text);
    return std::nullopt;
}

Refusal ReadValue(const Member& m, bool& field) {
    if (m.kind != Member::Kind::Boolean) {
        return "key " + Quoted(m.key) + " must be true or false, not " + KindName(m.kind);
    }
    field = m.flag;
    return std::nullopt;
}

template <class E, std::size_t N>
Refusal ReadValue(const Member& m, const std::array<NamedValue<E>, N>& names, E& field) {
    if (m.kind != Member::Kind::String) {
        return "key " + Quoted(m.key) + " must be a string, not " + KindName(m.kind);
    }
    if (const auto found = FindNamed(names, m.text)) {
        field = *found;
        return std::nullopt;
    }
    std::string allowed;
    for (const auto& named : names) {
        allowed += allowed.empty() ? "" : ", ";
        allowed += Quoted(named.name);
    }
    return "unknown value " + Quoted(m.text) + " for key " + Quoted(m.key) + " (expected " +
           allowed + ")";
}

// The request of one tab from the line's members, in the order they stand
// (a repeated key: the last counts), or why the first refused member was.
template <class Schema>
std::variant<QuoteRequest, ParseError> ReadRequest(const Schema& schema,
                                                   const std::vector<Member>& members) {
    // Copying the defaults, made once, costs less than making their texts
    // anew for every line.
    static const typename Schema::Request kDefaults;
    typename Schema::Request r = kDefaults;
    for (const Member& m : members) {
        if (m.key == "tab") {
            continue;
        }
        bool known = false;
        Refusal refusal;
        ForEachField(schema, [&](const auto& field) {
            if (known || field.key != m.key) {
                return;
            }
            known = true;
            if constexpr (kIsNamedField<std::decay_t<decltype(field)>>) {
                refusal = ReadValue(m, *field.names, r.*field.member);
            } else {
                refusal = ReadValue(m, r.*field.member);
            }
        });
        if (!known) {
            return ParseError{"unknown key " + Quoted(m.key) + " for tab " + Quoted(schema.tab)};
        }
        if (refusal) {
            return ParseError{*std::move(refusal)};
        }
    }
    ApplyDefaultRules(schema, r, [&](std::string_view key) {
        return std::any_of(members.begin(), members.end(),
                           [&](const Member& m) { return m.key == key; });
    });
    return QuoteRequest{std::move(r)};
}

// "frame", "pocket" or "torn", for the messages about "tab".
std::string ExpectedTabs() {
    std::string tabs;
    std::size_t left = std::tuple_size_v<decltype(kRequestSchemas)>;
    ForEachSchema([&](const auto& schema) {
        tabs += Quoted(schema.tab);
        --left;
        tabs += left > 1 ? ", " : left == 1 ? " or " : "";
    });
    return tabs;
}

}  // namespace

struct LineAnswerer::Parser {
    simdjson::dom::parser json;
    std::string padded;  // the line, then the padding simdjson reads ahead into
    std::vector<Member> members;
};

LineAnswerer::LineAnswerer() : parser_(std::make_unique<Parser>()) {}
LineAnswerer::~LineAnswerer() = default;

std::variant<QuoteRequest, ParseError> LineAnswerer::Parse(std::string_view line) {
    if (line.size() > kMaxLineBytes) {
        return ParseError{TooLongMessage(kMaxLineBytes)};
    }
    Parser& p = *parser_;
    // simdjson reads up to its padding past the line's end; what the
    // padding holds does not matter, so the buffer only grows.
    if (p.padded.size() < line.size() + simdjson::SIMDJSON_PADDING) {
        p.padded.resize(line.size() + simdjson::SIMDJSON_PADDING);
    }
    std::memcpy(p.padded.data(), line.data(), line.size());
    simdjson::dom::element document;
    if (const auto code = p.json.parse(p.padded.data(), line.size(), false).get(document);
        code != simdjson::SUCCESS) {
        return ParseError{DescribeFailure(line, code)};
    }
    if (document.type() != simdjson::dom::element_type::OBJECT) {
        return ParseError{std::string("the line must be a JSON object, not ") +
                          KindName(KindOf(document.type()))};
    }
    p.members.clear();
    const Member* tab = nullptr;  // the last "tab" counts, as for every repeated key
    const simdjson::dom::object object = document.get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair field : object) {
        Member m;
        m.key = field.key;
        m.kind = KindOf(field.value.type());
        if (m.kind == Member::Kind::String) {
            m.text = field.value.get_string().value_unsafe();
        } else if (m.kind == Member::Kind::Boolean) {
            m.flag = field.value.get_bool().value_unsafe();
        }
        p.members.push_back(m);
    }
    for (const Member& m : p.members) {
        if (m.key == "tab") {
            tab = &m;
        }
    }
    if (tab == nullptr) {
        return ParseError{R"(missing key "tab" (expected )" + ExpectedTabs() + ")"};
    }
    if (tab->kind != Member::Kind::String) {
        return ParseError{std::string(R"(key "tab" must be a string, not )") + KindName(tab->kind)};
    }
    std::optional<std::variant<QuoteRequest, ParseError>> read;
    ForEachSchema([&](const auto& schema) {
        if (!read && tab->text == schema.tab) {
            read = ReadRequest(schema, p.members);
        }
    });
    if (read) {
        return *std::move(read);
    }
    return ParseError{"unknown value " + Quoted(tab->text) + R"( for key "tab" (expected )" +
                      ExpectedTabs() + ")"};
}

namespace {
void AppendWellFormedOutcome(std::string& out, const QuoteOutcome& outcome);
}  // namespace

bool LineAnswerer::Answer(std::string& out, std::string_view line, const QuoteContext& context) {
    auto parsed = Parse(line);
    if (const auto* error = std::get_if<ParseError>(&parsed)) {
        AppendError(out, error->Message);
        return true;
    }
    const auto& request = std::get<QuoteRequest>(parsed);
    const QuoteOutcome outcome = Calc(request, context);
    // Checking the few short texts that go in is cheaper than checking the
    // kilobyte of answer that comes out. The request's are text already:
    // simdjson takes only well-formed UTF-8 and refuses an escaped lone
    // surrogate.
    if (ContextTextsAreWellFormed(context)) {
        AppendWellFormedOutcome(out, outcome);
    } else {
        AppendOutcome(out, outcome);
    }
    return false;
}

bool LineAnswerer::Answer(std::string& out, const Line& line, const QuoteContext& context,
                          std::size_t maxLineBytes) {
    bool malformed = true;
    if (line.tooLong) {
        AppendError(out, TooLongMessage(maxLineBytes));
    } else {
        malformed = Answer(out, line.text, context);
    }
    out += '\n';
    return malformed;
}

std::variant<QuoteRequest, ParseError> ParseRequest(std::string_view line) {
    return LineAnswerer().Parse(line);
}

std::string TooLongMessage(std::size_t maxLineBytes) {
    return "line longer than the limit of " + std::to_string(maxLineBytes) + " bytes";
}

LineSplitter::LineSplitter(std::size_t maxLineBytes) : maxLine_(maxLineBytes) {}

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

void LineSplitter::Feed(std::string_view bytes) {
    if (pendingHanded_) {
        pending_.clear();
        pendingHanded_ = false;
    }
    // The mark may arrive split over several pieces.
    while (!bomDecided_ && !bytes.empty()) {
        if (bytes.front() != kByteOrderMark[bomSeen_]) {
            Keep(kByteOrderMark.substr(0, bomSeen_));  // it was text after all
            bomDecided_ = true;
        } else {
            bytes.remove_prefix(1);
            bomDecided_ = ++bomSeen_ == kByteOrderMark.size();
        }
    }
    piece_ = bytes;
}

std::optional<Line> LineSplitter::Complete(std::string_view text) {
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    if (text.size() > maxLine_) {
        return Line{{}, true};
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return Line{text, false};
}

// Holds the start of an unfinished line, or drops it once it is sure to be
// too long (one byte more than the limit may still be the CR of a CR LF).
void LineSplitter::Keep(std::string_view bytes) {
    if (discarding_) {
        return;
    }
    if (pending_.size() + bytes.size() > maxLine_ + 1) {
        discarding_ = true;
        pending_.clear();
        return;
    }
    pending_.append(bytes);
}

std::optional<Line> LineSplitter::Next() {
    while (!piece_.empty()) {
        if (pendingHanded_) {
            pending_.clear();
            pendingHanded_ = false;
        }
        const std::size_t end = piece_.find('\n');
        if (end == std::string_view::npos) {
            Keep(piece_);
            piece_ = {};
            break;
        }
        const std::string_view head = piece_.substr(0, end);
        piece_.remove_prefix(end + 1);
        if (pending_.empty() && !discarding_) {
            if (auto line = Complete(head)) {
                return line;
            }
            continue;
        }
        Keep(head);
        if (discarding_) {
            discarding_ = false;
            return Line{{}, true};
        }
        pendingHanded_ = true;
        if (auto line = Complete(pending_)) {
            return line;
        }
    }
    return std::nullopt;
}

std::optional<Line> LineSplitter::Finish() {
    if (!bomDecided_) {
        Keep(kByteOrderMark.substr(0, bomSeen_));
        bomDecided_ = true;
    }
    if (pendingHanded_) {
        pending_.clear();
        pendingHanded_ = false;
    }
    if (discarding_) {
        discarding_ = false;
        return Line{{}, true};
    }
    pendingHanded_ = true;
    return Complete(pending_);
}

namespace {

#if !defined(__SSE2__)
// Whether any of the eight bytes of w is a control character, '"' or '\\'
// (bytes of 0x80 and above never count). Exact as a whole, bit tricks per
// byte notwithstanding.
bool HasJsonSpecial(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    const auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    const bool control = ((w - 0x20 * kOnes) & ~w & kHighs) != 0;
    return control || hasZero(w ^ (0x22 * kOnes)) || hasZero(w ^ (0x5C * kOnes));
}
#endif

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// The letter after the backslash of each escape that has a short form, by
// the byte it stands for; 0 for the others, written \u00XX.
constexpr auto kShortEscapes = [] {
    std::array<char, 256> letters{};
    letters['"'] = '"';
    letters['\\'] = '\\';
    letters['\r'] = 'r';
    letters['\n'] = 'n';
    letters['\t'] = 't';
    letters['\b'] = 'b';
    letters['\f'] = 'f';
    return letters;
}();

constexpr std::ptrdiff_t kBlock = 16;         // bytes looked at in one step
constexpr std::ptrdiff_t kLongestEscape = 6;  // \u00XX

// Writes the escape of c at w; returns the end of what it wrote.
char* WriteEscape(char* w, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    *w++ = '\\';
    // A table, not a switch: a line break's CR and LF alternate, which a
    // jump by the byte would mispredict every time.
    if (const char letter = kShortEscapes[c]; letter != 0) {
        *w++ = letter;
        return w;
    }
    *w++ = 'u';
    *w++ = '0';
    *w++ = '0';
    *w++ = kHex[c >> 4];
    *w++ = kHex[c & 0xF];
    return w;
}

void AppendEscaped(std::string& out, unsigned char c) {
    char escape[kLongestEscape];
    out.append(escape, WriteEscape(escape, c));
}

// Copies the kBlock bytes at p to w and says how many of them come before
// the first that needs an escape (kBlock when none does). Copying the whole
// block is as cheap as looking at it; the bytes past the count are
// overwritten next.
std::ptrdiff_t CopyBlock(const unsigned char* p, char* w) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i special =
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    return mask == 0 ? kBlock : std::countr_zero(mask);
#else
    std::memcpy(w, p, kBlock);
    for (std::ptrdiff_t i = 0; i < kBlock; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        if (HasJsonSpecial(word)) {
            while (!NeedsEscape(p[i])) {
                ++i;
            }
            return i;
        }
    }
    return kBlock;
#endif
}

// `text` as a JSON string literal when it is well-formed UTF-8: only the
// escapes to find. A quote's text is short runs between line breaks, so
// it is written through a buffer on the stack: the string grows once per
// few hundred bytes, not once per run and escape.
void AppendWellFormedJsonString(std::string& out, std::string_view text) {
    std::array<char, 512> buffer;
    char* w = buffer.data();
    const auto makeRoom = [&](std::ptrdiff_t bytes) {
        if (buffer.data() + buffer.size() - w < bytes) {
            out.append(buffer.data(), w - buffer.data());
            w = buffer.data();
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    *w++ = '"';
    while (p < end) {
        makeRoom(kBlock + kLongestEscape);
        if (end - p >= kBlock) {
            const std::ptrdiff_t plain = CopyBlock(p, w);
            p += plain;
            w += plain;
            if (plain == kBlock) {
                continue;
            }
        } else {
            while (p < end && !NeedsEscape(*p)) {
                *w++ = static_cast<char>(*p++);
            }
            if (p == end) {
                break;
            }
        }
        // The escapes, as many as stand together: a line break is two.
        do {
            w = WriteEscape(w, *p++);
            makeRoom(kLongestEscape);
        } while (p < end && NeedsEscape(*p));
    }
    makeRoom(1);
    *w++ = '"';
    out.append(buffer.data(), w - buffer.data());
}

// The outcome as one JSON object, each text written with `append`.
template <class Append>
void AppendOutcomeWith(std::string& out, const QuoteOutcome& outcome, const Append& append) {
    if (const auto* message = std::get_if<ValidationMessage>(&outcome)) {
        out += R"({"ValidationMessage":)";
        append(out, message->Text);
        out += '}';
        return;
    }
    const auto& r = std::get<QuoteResult>(outcome);
    out += R"({"UnitPriceText":)";
    append(out, r.UnitPriceText);
    out += R"(,"BatchPriceText":)";
    append(out, r.BatchPriceText);
    out += R"(,"WeightText":)";
    append(out, r.WeightText);
    out += R"(,"SummaryLine":)";
    append(out, r.SummaryLine);
    out += R"(,"DescriptionText":)";
    append(out, r.DescriptionText);
    out += '}';
}

// An outcome whose texts are known to be well-formed UTF-8: only the escapes
// to find.
void AppendWellFormedOutcome(std::string& out, const QuoteOutcome& outcome) {
    AppendOutcomeWith(out, outcome, AppendWellFormedJsonString);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    if (simdjson::validate_utf8(text.data(), text.size())) {
        AppendWellFormedJsonString(out, text);  // as every quote's text is
        return;
    }
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin;
    const auto* const end = p + text.size();
    const auto* run = p;  // start of the bytes that are copied as they are
    const auto flush = [&] { out.append(reinterpret_cast<const char*>(run), p - run); };
    out += '"';
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const auto at = static_cast<std::size_t>(p - begin);
            if (const std::size_t length = Utf8SequenceLength(text, at); length != 0) {
                p += length;
                continue;
            }
            flush();
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not text
        } else if (NeedsEscape(c)) {
            flush();
            AppendEscaped(out, c);
        } else {
            ++p;
            continue;
        }
        run = ++p;
    }
    flush();
    out += '"';
}

void AppendOutcome(std::string& out, const QuoteOutcome& outcome) {
    // The texts are checked as one: escapes are ASCII and replace only
    // ASCII, so the written object is well-formed UTF-8 exactly when every
    // text is. Only an answer that carries a byte that is not text (from a
    // shop or separator handed over as bytes) is written again, with
    // replacements.
    const std::size_t start = out.size();
    AppendWellFormedOutcome(out, outcome);
    if (!simdjson::validate_utf8(out.data() + start, out.size() - start)) {
        out.resize(start);
        AppendOutcomeWith(out, outcome, AppendJsonString);
    }
}

void AppendError(std::string& out, std::string_view message) {
    out += R"({"error":)";
    AppendJsonString(out, message);
    out += '}';
}

void AppendSettings(std::string& out, const ShopFile& shop, SettingsFile file) {
    out += '{';
    for (const ShopText& text : kShopTexts) {
        AppendJsonString(out, text.jsonKey);
        out += ':';
        AppendJsonString(out, shop.*text.member);
        out += ',';
    }
    // Placeholder contacts must be recognisable before a build is handed out.
    out += IsDemonstration(shop.Shop()) ? "\"DemonstrationBuild\":true"
                                        : "\"DemonstrationBuild\":false";
    if (file == SettingsFile::Named) {
        out += ",\"File\":";
        if (shop.Path.empty()) {
            out += "null";
        } else {
            AppendJsonString(out, shop.Path);
        }
    }
    out += shop.Path.empty() ? ",\"ContactsFrom\":\"default\"" : ",\"ContactsFrom\":\"file\"";
    out += ",\"Prices\":{";
    bool first = true;
    for (const std::string_view role : PriceList::Roles()) {
        if (!first) {
            out += ',';
        }
        first = false;
        AppendJsonString(out, role);
        out += ":{\"Text\":";
        AppendJsonString(out, *shop.Prices.Text(role));
        out += shop.Prices.IsBuiltIn(role) ? ",\"From\":\"default\"}" : ",\"From\":\"file\"}";
    }
    out += "}}\n";
}

namespace {

// The value of `key` in an object; of the last one where a key repeats, as
// for every repeated key that the engine reads.
std::optional<simdjson::dom::element> LastMember(simdjson::dom::object object,
                                                 std::string_view key) {
    std::optional<simdjson::dom::element> found;
    for (const simdjson::dom::key_value_pair field : object) {
        if (field.key == key) {
            found = field.value;
        }
    }
    return found;
}

std::optional<std::string_view> StringMember(simdjson::dom::object object, std::string_view key) {
    const auto value = LastMember(object, key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get_string().value_unsafe();
}

}  // namespace

std::variant<ShopFile, ShopFileFault> ParseSettings(std::string_view text, std::string_view path) {
    const auto fault = [&](std::string key, std::string message) {
        return ShopFileFault{std::string(path), 0, std::move(key), std::move(message)};
    };
    // An editor may have saved the file with a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    simdjson::dom::parser json;
    simdjson::dom::element document;
    simdjson::dom::object settings;
    if (json.parse(text.data(), text.size()).get(document) != simdjson::SUCCESS ||
        document.get_object().get(settings) != simdjson::SUCCESS) {
        return fault({}, "is not a JSON object of settings");
    }
    ShopFile shop;
    for (const ShopText& text : kShopTexts) {
        if (text.optional && !LastMember(settings, text.jsonKey)) {
            shop.*text.member = BuiltInShop().*text.member;
            continue;
        }
        const auto value = StringMember(settings, text.jsonKey);
        if (!value || value->empty()) {
            return fault(std::string(text.jsonKey), "must be a text, not empty");
        }
        shop.*text.member = std::string(*value);
    }
    std::vector<RateText> changes;
    if (const auto prices = LastMember(settings, "Prices")) {
        simdjson::dom::object rates;
        if (prices->get_object().get(rates) != simdjson::SUCCESS) {
            return fault("Prices", "must be an object of rates by role");
        }
        // By role in byte order, a repeated role counting once with its last
        // rate: which fault is named first does not hang on the file's order.
        std::map<std::string_view, simdjson::dom::element> byRole;
        for (const simdjson::dom::key_value_pair field : rates) {
            byRole.insert_or_assign(field.key, field.value);
        }
        for (const auto& [role, rate] : byRole) {
            const std::string key = "Prices." + std::string(role);
            simdjson::dom::object fields;
            std::optional<std::string_view> rateText;
            if (rate.get_object().get(fields) == simdjson::SUCCESS) {
                rateText = StringMember(fields, "Text");
            }
            if (!rateText) {
                return fault(key, "must be {\"Text\": a decimal in quotes}");
            }
            const std::string* builtIn = PriceList::BuiltIn().Text(role);
            const bool fromFile = StringMember(fields, "From") == "file";
            if (builtIn == nullptr || fromFile || *builtIn != *rateText) {
                changes.push_back({role, *rateText});
            }
        }
    }
    auto list = PriceList::WithChanges(changes);
    if (const auto* refused = std::get_if<RateFault>(&list)) {
        return fault("Prices." + refused->role, refused->Message());
    }
    shop.Prices = std::get<PriceList>(std::move(list));
    shop.Path = std::string(path);
    return shop;
}

void AnswerLine(std::string& out, std::string_view line, const QuoteContext& context,
                bool& malformed) {
    malformed = LineAnswerer().Answer(out, line, context);
}

}  // namespace framecalc::jsonl
