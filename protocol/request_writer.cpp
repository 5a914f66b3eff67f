/*
 * Writes a request back as the JSON object the line reader takes. It walks the same schemas as the
 * reader, so keys and value names agree on both sides; each field is written, including those at
 * their defaults.
 */
#include "protocol/request_writer.h"

#include <type_traits>
#include <variant>

#include "protocol/request_schema.h"

namespace framecalc::jsonl {

void WriteRequest(JsonWriter& json, const QuoteRequest& request) {
    json.Open('{');
    ForEachSchema([&](const auto& schema) {
        using Request = typename std::decay_t<decltype(schema)>::Request;
        // The variant holds one request type, so the schemas of the other tabs write nothing and
        // "tab" appears once.
        const auto* r = std::get_if<Request>(&request);
        if (r == nullptr) {
            return;
        }
        json.String("tab", schema.tab);
        ForEachField(schema, [&](const auto& field) {
            using Field = std::decay_t<decltype(field)>;
            const JsonKey key = JsonKey::Text(field.key);
            if constexpr (kIsNamedField<Field>) {
                json.String(key, NameOf(field, r->*field.member));
            } else if constexpr (kIsFlagField<Field>) {
                json.Bool(key, r->*field.member);
            } else {
                json.String(key, r->*field.member);
            }
        });
    });
    json.Close('}');
}

}  // namespace framecalc::jsonl
