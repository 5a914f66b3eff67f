// Time per quote for each tab with each arithmetic backend, beside the time
// simdjson takes to parse the same request line: a quote should cost no more
// than a few parses of its request. With FRAMECALC_BENCH_REQUESTS naming a
// file of request lines (bench/report.sh writes the web benchmarks' requests
// there), also the time per quote over those requests, one after another.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "protocol/build_settings.h"
#include "protocol/jsonl.h"
#include "quote/backends.h"

namespace {

using namespace framecalc;

// One request of each tab, as a client sends it.
constexpr std::pair<const char*, const char*> kTabs[] = {
    {"frame", R"({"tab":"frame","WidthText":"600","HeightText":"400","QuantityText":"10",)"
              R"("FrameMaterial":"Silver","FrameBase":"Plastic4","Steklo":true})"},
    {"pocket", R"({"tab":"pocket","WidthText":"210","HeightText":"297","QuantityText":"20",)"
               R"("PocketKind":"Deep","PocketMounting":"Tape","MountingApplies":false})"},
    {"torn", R"({"tab":"torn","FramesText":"3","QuantityText":"7","TornFormat":"A2",)"
             R"("TornOrientation":"Portrait","ColourWord":"разноцветная"})"},
};

// Exits the process on a line the reader refuses, so no benchmark is registered for a broken
// request. It is called only from main and ReadRequests, before the timed loops, so reading the
// line never counts towards a quote's time.
QuoteRequest RequestOf(std::string_view line) {
    auto parsed = jsonl::RequestReader().Read(line);
    if (auto* request = std::get_if<QuoteRequest>(&parsed)) {
        return *request;
    }
    // A string_view need not end in a null character, so its length goes along as the precision,
    // which printf takes as an int.
    std::fprintf(stderr, "not a request: %.*s\n", static_cast<int>(line.size()), line.data());
    std::exit(2);
}

// The request arrives already parsed, so the loop times CalcWith and the making of its context
// argument. DoNotOptimize keeps the compiler from dropping a result nobody reads.
void Quote(benchmark::State& state, std::string_view backend, const QuoteRequest& request) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcWith(backend, request, {",", kShopSettings}));
    }
}

void Parse(benchmark::State& state, const std::string& line) {
    // One parser serves the whole loop, so its buffers are reused and their first allocation is
    // spread over the iterations.
    simdjson::dom::parser parser;
    // simdjson may read past the end of its input, hence the padded copy, made once outside the
    // timing.
    const simdjson::padded_string padded(line);
    for (auto _ : state) {
        simdjson::dom::element document;
        if (parser.parse(padded).get(document) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson refused the line");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(document);
    }
}

// Needs at least one request, as requests[0] is read without a check; ReadRequests ensures that by
// exiting on an empty list.
void QuoteEach(benchmark::State& state, std::string_view backend,
               const std::vector<QuoteRequest>& requests) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcWith(backend, requests[i], {",", kShopSettings}));
        // Wraps without a division inside the timed loop: with three requests i runs 0, 1, 2, 0.
        i = i + 1 == requests.size() ? 0 : i + 1;
    }
}

std::vector<QuoteRequest> ReadRequests(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    std::vector<QuoteRequest> requests;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            requests.push_back(RequestOf(line));
        }
    }
    if (requests.empty()) {
        std::fprintf(stderr, "no requests in %s\n", path);
        std::exit(2);
    }
    return requests;
}

}  // namespace

int main(int argc, char** argv) {
    for (const auto& [tab, line] : kTabs) {
        const QuoteRequest request = RequestOf(line);
        // RegisterBenchmark keeps copies of the arguments, so the loop's locals may end before the
        // benchmarks run. The first name made here is "frame/simdjson_parse".
        benchmark::RegisterBenchmark((std::string(tab) + "/simdjson_parse").c_str(), Parse,
                                     std::string(line));
        for (const std::string_view backend : kBackendNames) {
            benchmark::RegisterBenchmark((std::string(tab) + "/" + std::string(backend)).c_str(),
                                         Quote, backend, request);
        }
    }
    // Declared outside the if because QuoteEach holds only a reference to it (std::cref, which
    // spares a copy per backend); it must live, unchanged, until the benchmarks have run.
    std::vector<QuoteRequest> requests;
    if (const char* path = std::getenv("FRAMECALC_BENCH_REQUESTS")) {
        requests = ReadRequests(path);
        for (const std::string_view backend : kBackendNames) {
            benchmark::RegisterBenchmark(("requests/" + std::string(backend)).c_str(), QuoteEach,
                                         backend, std::cref(requests));
        }
    }
    // Initialize takes the flags it knows out of argv; whatever is left is reported as an error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
