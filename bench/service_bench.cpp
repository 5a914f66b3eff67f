// One GET /settings.json through the service's handler, in-process and
// without sockets, as a browser asks for it: the time the widget's
// settings cost a worker per request, in each coding, and the first
// request after a reload, which makes them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "protocol/jsonl.h"
#include "protocol/shop.h"
#include "service/handler.h"
#include "service/static_files.h"

namespace {

using namespace framecalc;

// A handler serving an empty widget folder: settings.json is made, not read.
struct Fixture {
    std::filesystem::path dir;
    std::shared_ptr<const ShopFile> shop = std::make_shared<const ShopFile>(BuiltInShop());
    std::unique_ptr<serve::Handler> handler;

    Fixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "framecalc-bench-web-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir = pattern;
        auto files = serve::StaticFiles::Open(dir.string());
        handler = std::make_unique<serve::Handler>(
            ",", nullptr, std::get<std::shared_ptr<const serve::StaticFiles>>(files));
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// arg 0: no Accept-Encoding; 1: as Chromium sends it; 2: gzip alone.
void BM_SettingsJson(benchmark::State& state) {
    static constexpr std::string_view kAccept[] = {"", "gzip, deflate, br, zstd", "gzip"};
    const std::string_view accept = kAccept[state.range(0)];
    jsonl::LineAnswerer answerer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const serve::Response response = Data().handler->Handle(
            serve::Method::get, "/settings.json", {}, Data().shop, answerer, {}, accept, {});
        bytes = response.Length();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SettingsJson)->Name("service/settings_json")->Arg(0)->Arg(1)->Arg(2);

// The first request after a reload: the shop's settings.json made and
// compressed in every coding (a new shop object each time, its copy
// included).
void BM_SettingsJsonNewShop(benchmark::State& state) {
    jsonl::LineAnswerer answerer;
    for (auto _ : state) {
        const auto shop = std::make_shared<const ShopFile>(*Data().shop);
        const serve::Response response = Data().handler->Handle(
            serve::Method::get, "/settings.json", {}, shop, answerer, {}, "gzip, deflate, br", {});
        benchmark::DoNotOptimize(response.Length());
    }
}
BENCHMARK(BM_SettingsJsonNewShop)
    ->Name("service/settings_json_new_shop")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
