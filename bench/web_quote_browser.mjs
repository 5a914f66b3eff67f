#!/usr/bin/env node
// The time of one quote in headless Chromium: the built widget's folder is
// served from loopback, and a page imports engine.mjs and times quote() on
// the requests of web_requests.mjs. A figure for people, not a test. Needs
// the browser tests' packages (scripts/lib/web-test-deps.sh).
// Usage: node bench/web_quote_browser.mjs build/web [QUOTES] [--json]
// With --json the last line is one JSON object of the figures, for
// bench/report.sh: {"chromium", "quotes", "quoteObjectUs", "answerLineUs",
// "filterEditUs"}.
import { onWidgetPage } from './lib/browser_bench.mjs';
import { benchRequests } from './web_requests.mjs';

await onWidgetPage(async ({ page, browser, count, json }) => {
    const figures = await page.evaluate(async ({ requests, count }) => {
        const started = performance.now();
        const { loadEngine } = await import('./engine.mjs');
        const engine = await loadEngine();
        const loaded = performance.now() - started;
        const lines = requests.map((r) => JSON.stringify(r));
        const time = (call) => {
            for (let i = 0; i < 20000; ++i) {
                call(i % requests.length);  // warm up the optimising compiler
            }
            const t = performance.now();
            for (let i = 0; i < count; ++i) {
                call(i % requests.length);
            }
            return ((performance.now() - t) * 1000) / count;
        };
        return {
            loaded,
            quote: time((i) => engine.quote(requests[i], ',')),
            answerLine: time((i) => engine.answerLine(lines[i], ',')),
            filterEdit: time((i) => engine.filterEdit(lines[i].slice(20, 24), 2)),
        };
    }, { requests: benchRequests(), count });
    console.log(`Chromium ${browser.version()}, ${count} quotes`);
    console.log(`  import and instantiate: ${figures.loaded.toFixed(1)} ms`);
    console.log(`  quote(object) -> object: ${figures.quote.toFixed(2)} µs per quote`);
    console.log(`  answerLine(text) -> text: ${figures.answerLine.toFixed(2)} µs per quote`);
    console.log(`  filterEdit(4 units): ${figures.filterEdit.toFixed(2)} µs per call`);
    if (json) {
        const us = (figure) => Number(figure.toFixed(3));
        console.log(JSON.stringify({
            chromium: browser.version(), quotes: count, quoteObjectUs: us(figures.quote),
            answerLineUs: us(figures.answerLine), filterEditUs: us(figures.filterEdit),
        }));
    }
});
