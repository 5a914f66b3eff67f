// Time per quote for each tab with each arithmetic backend.
#include <benchmark/benchmark.h>

#include <string>

#include "protocol/build_settings.h"
#include "quote/backends.h"

namespace {

using namespace framecalc;

const FrameRequest kFrame{"600", "400", "10", FrameMaterial::Silver, FrameBase::Plastic4, true};
const PocketRequest kPocket{"210", "297", "20", PocketKind::Deep, PocketMounting::Tape, false};
const TornRequest kTorn{"3", "7", TornFormat::A2, TornOrientation::Portrait, "разноцветная"};

void Quote(benchmark::State& state, std::string_view backend, const QuoteRequest& request) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcWith(backend, request, {",", kShopSettings}));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, QuoteRequest> tabs[] = {
        {"frame", kFrame}, {"pocket", kPocket}, {"torn", kTorn}};
    for (const std::string_view backend : kBackendNames) {
        for (const auto& [tab, request] : tabs) {
            benchmark::RegisterBenchmark((std::string(tab) + "/" + std::string(backend)).c_str(),
                                         Quote, backend, request);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
