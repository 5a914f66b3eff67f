#include "protocol/jsonl.h"

namespace framecalc::jsonl {

std::variant<QuoteRequest, ParseError> LineAnswerer::Parse(std::string_view line) {
    return reader_.Read(line);
}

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

}  // namespace framecalc::jsonl
