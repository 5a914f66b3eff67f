#include "protocol/answer_writer.h"

#include <variant>

#include <simdjson.h>

#include "protocol/json_writer.h"

namespace framecalc::jsonl {

void WriteResultMembers(JsonWriter& json, const QuoteResult& r) {
    json.String("UnitPriceText", r.UnitPriceText);
    json.String("BatchPriceText", r.BatchPriceText);
    json.String("WeightText", r.WeightText);
    json.String("SummaryLine", r.SummaryLine);
    json.String("DescriptionText", r.DescriptionText);
}

namespace {

void WriteOutcome(std::string& out, const QuoteOutcome& outcome, JsonWriter::Texts texts) {
    JsonWriter json(out, texts);
    json.Open('{');
    if (const auto* message = std::get_if<ValidationMessage>(&outcome)) {
        json.String("ValidationMessage", message->Text);
    } else {
        WriteResultMembers(json, std::get<QuoteResult>(outcome));
    }
    json.Close('}');
}

}  // namespace

void AppendWellFormedOutcome(std::string& out, const QuoteOutcome& outcome) {
    WriteOutcome(out, outcome, JsonWriter::Texts::WellFormed);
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
        WriteOutcome(out, outcome, JsonWriter::Texts::Checked);
    }
}

void AppendError(std::string& out, std::string_view message) {
    JsonWriter json(out);
    json.Open('{');
    json.String("error", message);
    json.Close('}');
}

}  // namespace framecalc::jsonl
