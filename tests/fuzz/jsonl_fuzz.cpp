// Feeds arbitrary bytes to the JSON Lines handler as one input line. Besides
// crashes and sanitizer reports it checks what the contract promises: the
// answer is one line of JSON, an object with the result texts, the
// validation message or an error; and a request that parses quotes the same
// with both arithmetic backends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/jsonl.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

[[maybe_unused]] bool SameOutcome(const framecalc::QuoteRequest& request) {
#if FRAMECALC_HAVE_NATIVE_EXTENDED
    return framecalc::CalcWith<framecalc::NativeExtended>(request, ",") ==
           framecalc::CalcWith<framecalc::PortableExtended>(request, ",");
#else
    (void)request;
    return true;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string out;
    bool malformed = false;
    framecalc::jsonl::AnswerLine(out, line, ",", malformed);

    Check(out.find('\n') == std::string::npos);
    const auto answer = nlohmann::json::parse(out, nullptr, false);
    Check(!answer.is_discarded() && answer.is_object());
    if (malformed) {
        Check(answer.size() == 1 && answer.contains("error"));
    } else {
        Check(answer.size() == 5 || (answer.size() == 1 && answer.contains("ValidationMessage")));
        const auto request = framecalc::jsonl::ParseRequest(line);
        Check(std::holds_alternative<framecalc::QuoteRequest>(request));
        Check(SameOutcome(std::get<framecalc::QuoteRequest>(request)));
    }
    return 0;
}
