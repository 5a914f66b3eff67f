/*
 * Turns one JSON line into the typed request of its tab, or into a message saying why not. Read
 * copies the line into a padded buffer, parses it with simdjson and flattens the object into a
 * list of members; the last "tab" among them picks the schema, and ReadRequest then matches each
 * member against that schema's fields through the ReadValue overloads. The buffers are shared from
 * line to line, so the members' texts hold only until the next Read, and a request copies what it
 * keeps.
 */
#include "protocol/request_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <simdjson.h>

#include "protocol/json_writer.h"
#include "protocol/line_splitter.h"
#include "protocol/request_schema.h"
#include "protocol/syntax_failure.h"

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

// The default takes simdjson's three number types, signed, unsigned and double, as one kind: no
// field reads a number, so the kind serves only the messages.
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

// Keys and values from the input go into messages in their JSON form, so quotes or control
// characters in them show up escaped.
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
    // The copy is needed: m.text points into the parser's buffers, which the next line overwrites.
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

// Looks the text up among the field's names. The field is set only on a match; otherwise the
// refusal lists the names in table order, such as "a", "b" for a table of those two.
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
        // The tab has already chosen this schema and is not one of its fields, so without this it
        // would be refused as unknown.
        if (m.key == "tab") {
            continue;
        }
        bool known = false;
        Refusal refusal;
        // ForEachField cannot be left early, so `known` turns the remaining calls into no-ops once
        // a field has matched.
        ForEachField(schema, [&](const auto& field) {
            if (known || field.key != m.key) {
                return;
            }
            known = true;
            // The branch is chosen at compile time for each field type: a named field needs its
            // table of names, while texts and flags pick their ReadValue overload by the member's
            // type.
            if constexpr (kIsNamedField<std::decay_t<decltype(field)>>) {
                refusal = ReadValue(m, *field.names, r.*field.member);
            } else {
                refusal = ReadValue(m, r.*field.member);
            }
        });
        if (!known) {
            return ParseError{"unknown key " + Quoted(m.key) + " for tab " + Quoted(schema.tab)};
        }
        // Each member is checked as it stands, so a repeated key is refused for a bad earlier
        // value even if its last one is good.
        if (refusal) {
            return ParseError{*std::move(refusal)};
        }
    }
    // Runs after the loop because a rule computes its flag from the other fields, which may stand
    // later in the line than one would expect. A flag that was given, even as false, is left
    // alone.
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
        // `left` counts the tabs still to come. With three tabs it is 2 after the first, giving a
        // comma, 1 after the second, giving " or ", and 0 after the last, giving nothing.
        --left;
        tabs += left > 1 ? ", " : left == 1 ? " or " : "";
    });
    return tabs;
}

}  // namespace

struct RequestReader::Buffers {
    simdjson::dom::parser json;
    std::string padded;  // the line, then the padding simdjson reads ahead into
    std::vector<Member> members;
};

RequestReader::RequestReader() : buffers_(std::make_unique<Buffers>()) {}
RequestReader::~RequestReader() = default;

std::variant<QuoteRequest, ParseError> RequestReader::Read(std::string_view line) {
    // Read can be called without a LineSplitter before it, so the limit is checked here too; it
    // also bounds how far the padded buffer can grow.
    if (line.size() > kMaxLineBytes) {
        return ParseError{TooLongMessage(kMaxLineBytes)};
    }
    Buffers& p = *buffers_;
    // simdjson reads up to its padding past the line's end; what the
    // padding holds does not matter, so the buffer only grows.
    if (p.padded.size() < line.size() + simdjson::SIMDJSON_PADDING) {
        p.padded.resize(line.size() + simdjson::SIMDJSON_PADDING);
    }
    std::memcpy(p.padded.data(), line.data(), line.size());
    simdjson::dom::element document;
    // The false tells simdjson not to make its own padded copy, which holds only because the
    // buffer above already has SIMDJSON_PADDING bytes past the line.
    if (const auto code = p.json.parse(p.padded.data(), line.size(), false).get(document);
        code != simdjson::SUCCESS) {
        return ParseError{SyntaxFailure(line, simdjson::error_message(code))};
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
        // Only strings and booleans carry a value along; for the other kinds the kind is enough to
        // refuse them by name.
        if (m.kind == Member::Kind::String) {
            m.text = field.value.get_string().value_unsafe();
        } else if (m.kind == Member::Kind::Boolean) {
            m.flag = field.value.get_bool().value_unsafe();
        }
        p.members.push_back(m);
    }
    // A separate pass, because push_back may move the members and would leave a pointer taken
    // during the first loop dangling.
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
        // Schemas are tried in tab order, and `read` being set stops further ones. If it is still
        // empty afterwards, no schema has this tab's name.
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

}  // namespace framecalc::jsonl
