// Feeds arbitrary bytes to the JSON Lines handler as one input line. Besides
// crashes and sanitizer reports it checks what the contract promises: the
// answer is one line of JSON, an object with the result texts, the
// validation message or an error; a request that parses quotes the same
// with both arithmetic backends; the same bytes as a stream are cut into
// the same lines whether they arrive whole or a byte at a time; and the
// syntax check words the line as nlohmann/json's parser did before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "protocol/build_settings.h"
#include "protocol/jsonl.h"
#include "protocol/syntax_failure.h"
#include "quote/backends.h"
#include "tests/protocol/nlohmann_syntax_failure.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every backend quotes as the first one does.
bool SameOutcome(const framecalc::QuoteRequest& request) {
    const auto first = framecalc::CalcWith(framecalc::kBackendNames.front(), request,
                                           {",", framecalc::kShopSettings});
    for (const std::string_view backend : framecalc::kBackendNames) {
        if (framecalc::CalcWith(backend, request, {",", framecalc::kShopSettings}) != first) {
            return false;
        }
    }
    return true;
}

// The lines of `input` fed in pieces of `pieceSize`, with a small limit so
// that long lines occur; a line over it is written as nothing.
std::vector<std::optional<std::string>> Split(std::string_view input, std::size_t pieceSize) {
    constexpr std::size_t kSmallLimit = 16;
    std::vector<std::optional<std::string>> lines;
    const auto take = [&](const framecalc::jsonl::Line& line) {
        Check(line.tooLong || (!line.text.empty() && line.text.size() <= kSmallLimit &&
                               line.text.find('\n') == std::string_view::npos));
        lines.push_back(line.tooLong ? std::nullopt : std::optional<std::string>(line.text));
    };
    framecalc::jsonl::LineSplitter splitter(kSmallLimit);
    for (std::size_t at = 0; at < input.size(); at += pieceSize) {
        splitter.Feed(input.substr(at, pieceSize));
        while (const auto line = splitter.Next()) {
            take(*line);
        }
    }
    if (const auto line = splitter.Finish()) {
        take(*line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string out;
    const bool malformed =
        framecalc::jsonl::LineAnswerer().Answer(out, line, {",", framecalc::kShopSettings});

    Check(out.find('\n') == std::string::npos);
    const auto answer = nlohmann::json::parse(out, nullptr, false);
    Check(!answer.is_discarded() && answer.is_object());
    if (malformed) {
        Check(answer.size() == 1 && answer.contains("error"));
    } else {
        Check(answer.size() == 5 || (answer.size() == 1 && answer.contains("ValidationMessage")));
        const auto request = framecalc::jsonl::RequestReader().Read(line);
        Check(std::holds_alternative<framecalc::QuoteRequest>(request));
        Check(SameOutcome(std::get<framecalc::QuoteRequest>(request)));
    }
    Check(Split(line, line.size() + 1) == Split(line, 1));
    Check(framecalc::jsonl::SyntaxFailure(line, "") ==
          framecalc::jsonl::reference::SyntaxFailure(line, ""));
    return 0;
}
