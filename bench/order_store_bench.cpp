// Orders stored per second, each committed and synced (WAL, synchronous=
// FULL) as the service stores one before answering 202, from one thread
// and from many at once; and the database's size per 1,000 orders. The
// file goes in FRAMECALC_BENCH_DIR (default: the system's temporary
// folder): the figures are the disk's as much as the program's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "service/order_store.h"

namespace {

namespace fs = std::filesystem;
using framecalc::orders::NewOrder;
using framecalc::orders::OrderStore;

// An order about as long as a customer's three lines make it.
NewOrder SampleOrder(std::string number) {
    NewOrder order;
    order.number = std::move(number);
    std::string lines;
    for (int i = 0; i < 3; ++i) {
        lines +=
            std::string(i ? "," : "") +
            R"({"Request":{"tab":"frame","Profile":"AL-25","Width":"300","Height":"400",)"
            R"("Quantity":"10"},"Summary":"Рамка из алюминиевого профиля 25 мм, 300 × 400 мм",)"
            R"("Weight":"0,42 кг","UnitPrice":"1 234,00 руб.","Quantity":10,"LineTotal":12340,)"
            R"("LineWeight":4.20})";
    }
    order.requestJson = R"({"Lines":[{"tab":"frame","Width":"300","Height":"400"},)"
                        R"({"tab":"pocket","Format":"A4"},{"tab":"flip","Panels":"10"}],)"
                        R"("Customer":{"Name":"Иван Петров","Phone":"+7 900 111-22-33"}})";
    order.offerJson = R"({"Number":")" + order.number +
                      R"(","Date":"2027-01-04","ValidUntil":"2027-01-18","Lines":[)" + lines +
                      R"(],"Total":37020,"TotalWeight":12.60,"VatText":"Без НДС"})";
    order.total = 37020;
    order.clientAddress = "203.0.113.7";
    order.received =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    order.customer = {"Иван Петров", "ООО «Ромашка»", "+7 900 111-22-33", "ivan@example.org",
                      "Позвоните после обеда, пожалуйста."};
    order.firstAttempt = order.received;
    return order;
}

fs::path BenchDir() {
    const char* dir = std::getenv("FRAMECALC_BENCH_DIR");
    return dir != nullptr ? fs::path(dir) : fs::temp_directory_path();
}

void BM_StoreOrder(benchmark::State& state) {
    // One store for all the benchmark's threads, as the service has.
    static std::unique_ptr<OrderStore> store;
    static std::atomic<long> next{0};
    static fs::path path;
    if (state.thread_index() == 0) {
        path = BenchDir() / "framecalc-order-store-bench.sqlite";
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(path.string() + suffix);
        }
        auto opened = OrderStore::Open(path.string());
        if (auto* fault = std::get_if<framecalc::orders::StoreFault>(&opened)) {
            state.SkipWithError(fault->message.c_str());
        } else {
            store = std::make_unique<OrderStore>(std::move(std::get<OrderStore>(opened)));
        }
    }
    for (auto _ : state) {
        if (!store) {
            break;
        }
        const auto stored = store->Store(SampleOrder("B" + std::to_string(next++)));
        if (!std::holds_alternative<framecalc::orders::Stored>(stored)) {
            state.SkipWithError("an order was not stored");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0 && store) {
        store.reset();  // the log checkpointed into the file
        const auto orders = static_cast<double>(next.exchange(0));
        state.counters["bytes_per_1000_orders"] =
            static_cast<double>(fs::file_size(path)) / orders * 1000.0;
    }
}
BENCHMARK(BM_StoreOrder)->Threads(1)->Threads(64)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
