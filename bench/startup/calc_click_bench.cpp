// From a click on "Рассчитать" to the answer shown: the click delivered to
// the real window (offscreen), the quote, the five writes and the repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include "protocol/build_settings.h"
#include "ui/Unit1.h"

namespace {

// mouseClick runs the button's handlers before it returns, but repaints are only queued, so the
// event loop must turn once within the timed step.
void ClickAndShow(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCoreApplication::processEvents();  // paints the changed fields
}

// The window is built and shown before the loop, so its start-up is not timed. The tab number
// picks both the page and the button, so the array must keep the order of the pages.
void RunTab(benchmark::State& state, int tab) {
    framecalc::SharedState shared;
    framecalc::TForm1 form(
        shared,
        framecalc::Form1Environment{QStringLiteral("Bench"), framecalc::kShopSettings, {}, {}, {}});
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        state.SkipWithError("window not exposed");
        return;
    }
    QPushButton* buttons[] = {form.Controls().Find<QPushButton>("ButtonCalcFrame"),
                              form.Controls().Find<QPushButton>("ButtonCalcPocket"),
                              form.Controls().Find<QPushButton>("ButtonCalcTorn")};
    form.Controls().PageControl1->setCurrentIndex(tab);
    // Handles the page change's pending events now, so that the first timed click does not pay for
    // them.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        ClickAndShow(buttons[tab]);
    }
    // Checked once, after the timing: an empty price field turns the run into an error instead of
    // a time for clicks that did nothing.
    if (form.Controls().EditPrice1->text().isEmpty()) {
        state.SkipWithError("no answer was shown");
    }
}

void BM_CalcClickFrame(benchmark::State& state) {
    RunTab(state, 0);
}
void BM_CalcClickPocket(benchmark::State& state) {
    RunTab(state, 1);
}
void BM_CalcClickTorn(benchmark::State& state) {
    RunTab(state, 2);
}

BENCHMARK(BM_CalcClickFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalcClickPocket)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalcClickTorn)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed; it also
    // replaces a value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
