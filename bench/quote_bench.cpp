// Time per quote for each tab with each arithmetic backend.
#include <benchmark/benchmark.h>

#include "quote/quote.h"

namespace {

using namespace framecalc;

const FrameRequest kFrame{"600", "400", "10", FrameMaterial::Silver, FrameBase::Plastic4, true};
const PocketRequest kPocket{"210", "297", "20", PocketKind::Deep, PocketMounting::Tape, false};
const TornRequest kTorn{"3", "7", TornFormat::A2, TornOrientation::Portrait, "разноцветная"};

template <class X>
void Frame(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcFrameWith<X>(kFrame, ","));
    }
}
template <class X>
void Pocket(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcPocketWith<X>(kPocket, ","));
    }
}
template <class X>
void Torn(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcTornWith<X>(kTorn, ","));
    }
}

#if FRAMECALC_HAVE_NATIVE_EXTENDED
BENCHMARK(Frame<NativeExtended>)->Name("frame/native");
BENCHMARK(Pocket<NativeExtended>)->Name("pocket/native");
BENCHMARK(Torn<NativeExtended>)->Name("torn/native");
#endif
BENCHMARK(Frame<PortableExtended>)->Name("frame/portable");
BENCHMARK(Pocket<PortableExtended>)->Name("pocket/portable");
BENCHMARK(Torn<PortableExtended>)->Name("torn/portable");

}  // namespace

BENCHMARK_MAIN();
