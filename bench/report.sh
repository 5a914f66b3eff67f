#!/usr/bin/env bash
# Every speed goal's figure beside its aim. Each figure is a ratio to a
# reference measured in the same run on the same machine (simdjson's parse,
# jq, the native program, a bare Qt window), so that it holds on a busy or
# slow machine where the absolute times do not.
#
#   1. a quote: CalcWith native, per tab, against simdjson parsing the same
#      request line (aim: at most 3 parses); portable against native (at
#      most 2x). Google Benchmark, processor time, pinned to one core;
#      medians of repetitions run in random order, so that a quote and its
#      parse share the machine's slow and fast moments.
#   2. a batch: framecalc-quote --jsonl against `jq -c .` on the same
#      million-line file, one core each (aim: at least 5x jq's lines/s).
#   3. the browser: quote(object) and answerLine(text) in headless Chromium
#      against the native portable build on the same requests (aims: at most
#      2.5x and 3x); the module's size with brotli (aim: under 110 KB).
#   4. the window: start to mapped window and peak memory against a bare Qt
#      window, medians of alternating runs under Xvfb (aims: 1.3x, 1.2x).
#   5. the test command: the steps of its last complete run on this machine
#      (build/test-steps.tsv, written by scripts/test.sh; aim: 40 minutes on
#      a fresh two-core machine).
#   6. the offer's documents: the PDF of a 20-line offer against cairo and
#      pango writing one A4 page of its strings by hand (aim: at most 3x);
#      its HTML against POST /quotes' answer to the same 20 lines, made
#      in-process (aim: at most 3x). Google Benchmark, pinned, medians.
#   7. the orders path: orders stored per second through POST /orders with
#      1 and 64 clients (wrk), the database on the disk against on tmpfs,
#      where a sync costs nothing (the rest is the sync's share); the
#      median 202 with a mail server that takes a tenth of a second a
#      message against with none (aim: no slower than with none).
#   8. the first price on a phone (bench/web_first_price.sh: 390 px,
#      400 ms round trip, 1.6 Mbit/s, the processor slowed 4x, an empty
#      cache), served by framecalc-quote --web with brotli (aim: 1.5 s) and
#      by python's http.server uncompressed (aim: 2.5 s), against the
#      line's floor in the same run: two round trips and every byte; no
#      layout shift; Lighthouse's mobile scores (aim: 100 each).
#
# Usage: bench/report.sh [BUILD_DIR [WEB_DIR]]   (default build/dev, build/web)
# After a build of both (the README's developer section). Takes about three
# minutes; FRAMECALC_REPORT_QUICK=1 takes fewer runs and a smaller batch.
# FRAMECALC_BENCH_CORE picks the core the quotes and the batch are pinned to
# (default 0), to keep them off the cores a build is using.
# Figures, never pass/fail: the exit status is 0 when every figure was taken.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
web=$(cd "${2:-$root/build/web}" && pwd)
quick=${FRAMECALC_REPORT_QUICK:-}
lines=1000000 runs=3 window_runs=20 web_quotes=200000 min_time=0.5 repetitions=7 order_seconds=10
if [ -n "$quick" ]; then
    lines=200000 runs=1 window_runs=6 web_quotes=50000 min_time=0.1 repetitions=3 order_seconds=3
fi
work=$build/bench/report
mkdir -p "$work"
pin=""
command -v taskset >/dev/null && pin="taskset -c ${FRAMECALC_BENCH_CORE:-0}"

echo "framecalc speed report: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
    "$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)"
echo "build: $build   web: $web   load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# The web benchmarks' requests, one per line, for the native side of goal 3.
node --input-type=module -e "
import { benchRequests } from '$here/web_requests.mjs';
for (const r of benchRequests()) console.log(JSON.stringify(r));
" >"$work/web-requests.jsonl"

echo "== 1. quotes (Google Benchmark) and 3. the native side of the browser's"
FRAMECALC_BENCH_REQUESTS=$work/web-requests.jsonl $pin "$build/bin/framecalc_quote_bench" \
    --benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/quote.json" 2>/dev/null

echo "== 2. --jsonl against jq -c . ($lines lines)"
RUNS=$runs "$here/jsonl_throughput.sh" "$build" "$lines" >"$work/jsonl.log" 2>&1 ||
    { cat "$work/jsonl.log" >&2; exit 1; }

echo "== 3. the module in Chromium ($web_quotes quotes)"
node "$here/web_quote_browser.mjs" "$web" "$web_quotes" --json >"$work/web.log" 2>&1 ||
    { cat "$work/web.log" >&2; exit 1; }
tail -n 1 "$work/web.log" >"$work/web.json"
for module in framecalc-engine framecalc-quotes; do
    brotli -q 11 -c "$web/$module.wasm" | wc -c >"$work/$module-brotli"
    wc -c <"$web/$module.wasm" >"$work/$module-raw"
done

echo "== 6. the offer's documents (Google Benchmark)"
$pin "$build/bin/framecalc_offer_bench" \
    --benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/offer.json" 2>/dev/null

echo "== 7. the orders path (wrk, POST /orders)"
SECONDS_PER_RUN=$order_seconds "$here/orders_throughput.sh" "$build" >"$work/orders.log" 2>&1 ||
    { cat "$work/orders.log" >&2; exit 1; }
grep '^ORDERS ' "$work/orders.log" >"$work/orders.txt"

echo "== 8. the first price on a phone, and Lighthouse"
"$here/web_first_price.sh" "$web" "$build/bin/framecalc-quote" --runs "$runs" --json \
    >"$work/first-price.log" 2>&1 || { cat "$work/first-price.log" >&2; exit 1; }
tail -n 1 "$work/first-price.log" >"$work/first-price.json"
"$here/web_lighthouse.sh" "$web" "$build/bin/framecalc-quote" --runs "$runs" --json \
    >"$work/lighthouse.json" 2>"$work/lighthouse.log" || { cat "$work/lighthouse.log" >&2; exit 1; }

echo "== 4. the window's start ($window_runs alternating runs each)"
"$here/startup/measure_startup.sh" --text "$build" "$window_runs" >"$work/startup.log" 2>&1 ||
    { cat "$work/startup.log" >&2; exit 1; }
tail -n 1 "$work/startup.log" >"$work/startup.txt"

echo
python3 - "$work" "$build" "$root/build/test-steps.tsv" <<'PY'
import json, pathlib, sys

work, build, steps = (pathlib.Path(a) for a in sys.argv[1:4])
rows = []  # goal, figure, reference, ratio, aim, met

def row(goal, figure, reference, ratio, aim, met):
    rows.append((goal, figure, reference, f"{ratio:.2f}x", aim, "yes" if met else "NO"))

bench = {b["run_name"]: b["cpu_time"] for b in json.loads((work / "quote.json").read_text())["benchmarks"]
         if b.get("aggregate_name") == "median"}
for tab in ("frame", "pocket", "torn"):
    parse, native, portable = (bench[f"{tab}/{k}"] for k in ("simdjson_parse", "native", "portable"))
    row(f"1 {tab}: native quote / simdjson parse", f"{native:.0f} ns", f"{parse:.0f} ns",
        native / parse, "<= 3x", native / parse <= 3)
    row(f"1 {tab}: portable quote / native", f"{portable:.0f} ns", f"{native:.0f} ns",
        portable / native, "<= 2x", portable / native <= 2)

hyper = json.loads((build / "bench" / "jsonl_throughput.json").read_text())["results"]
fq, jq = (next(r["median"] for r in hyper if r["command"] == name)
          for name in ("framecalc-quote --jsonl", "jq -c ."))
row("2 --jsonl lines/s / jq -c . lines/s", f"{fq:.2f} s", f"{jq:.2f} s", jq / fq, ">= 5x", jq / fq >= 5)

native_portable = bench["requests/portable"] / 1000  # µs a quote, the same 1000 requests
web = json.loads((work / "web.json").read_text())
for key, label, aim in (("quoteObjectUs", "quote(object)", 2.5), ("answerLineUs", "answerLine(text)", 3)):
    row(f"3 Chromium {label} / native portable", f"{web[key]:.2f} µs", f"{native_portable:.2f} µs",
        web[key] / native_portable, f"<= {aim}x", web[key] / native_portable <= aim)
size = {(module, coding): int((work / f"{module}-{coding}").read_text())
        for module in ("framecalc-engine", "framecalc-quotes") for coding in ("brotli", "raw")}
brotli, raw = size["framecalc-engine", "brotli"], size["framecalc-engine", "raw"]
rows.append(("3 framecalc-engine.wasm with brotli", f"{brotli / 1024:.1f} KB", f"{raw / 1024:.1f} KB raw",
             "", "< 110 KB", "yes" if brotli < 110 * 1024 else "NO"))
# The module of a page's first price, without the offer's code.
quotes = size["framecalc-quotes", "brotli"]
row("3 framecalc-quotes.wasm with brotli / the full one", f"{quotes / 1024:.1f} KB",
    f"{brotli / 1024:.1f} KB", quotes / brotli, "< 1x", quotes < brotli)

startup = dict(f.split("=") for f in (work / "startup.txt").read_text().split()[1:])
time_ratio, memory_ratio = float(startup["time_ratio"]), float(startup["memory_ratio"])
row("4 window start to mapped / bare Qt window", f"{float(startup['framecalc_ms']):.1f} ms",
    f"{float(startup['minimal_ms']):.1f} ms", time_ratio, "<= 1.3x", time_ratio <= 1.3)
row("4 window peak memory / bare Qt window", f"{int(startup['framecalc_kib']) / 1024:.1f} MiB",
    f"{int(startup['minimal_kib']) / 1024:.1f} MiB", memory_ratio, "<= 1.2x", memory_ratio <= 1.2)
# The least any window with text pays: the bare one with one label in the
# calculator's font.
text_time = float(startup["text_ms"]) / float(startup["minimal_ms"])
text_memory = float(startup["text_kib"]) / float(startup["minimal_kib"])
row("4 one label in the calculator's font: start / bare Qt window", f"{float(startup['text_ms']):.1f} ms",
    f"{float(startup['minimal_ms']):.1f} ms", text_time, "<= 1.3x", text_time <= 1.3)
row("4 one label in the calculator's font: memory / bare Qt window",
    f"{float(startup['text_kib']) / 1024:.1f} MiB", f"{int(startup['minimal_kib']) / 1024:.1f} MiB",
    text_memory, "<= 1.2x", text_memory <= 1.2)

offer = {b["run_name"]: b["cpu_time"] for b in json.loads((work / "offer.json").read_text())["benchmarks"]
         if b.get("aggregate_name") == "median"}
ms = lambda ns: f"{ns / 1e6:.2f} ms"
pdf, pdf_floor = offer["offer/pdf"], offer["offer/pdf_floor"]
row("6 PDF of 20 lines / one A4 page of its strings by hand", ms(pdf), ms(pdf_floor),
    pdf / pdf_floor, "<= 3x", pdf / pdf_floor <= 3)
html, quotes = offer["offer/html"], offer["offer/quotes_answer"]
row("6 HTML of 20 lines / POST /quotes answer of the 20 lines", f"{html / 1e3:.1f} µs",
    f"{quotes / 1e3:.1f} µs", html / quotes, "<= 3x", html / quotes <= 3)

orders = dict(f.split("=") for f in (work / "orders.txt").read_text().split()[1:])
for clients in (1, 64):
    disk = float(orders[f"disk_maildown_c{clients}_per_s"])
    tmpfs = float(orders[f"tmpfs_maildown_c{clients}_per_s"])
    # Each order's time on the disk less on tmpfs: what its sync costs.
    sync = 1 - disk / tmpfs
    rows.append((f"7 orders/s, {clients} client{'s' if clients > 1 else ''}: disk / tmpfs (sync share)",
                 f"{disk:.0f}/s", f"{tmpfs:.0f}/s", f"{sync * 100:.0f} %", "figure", "-"))
    down = float(orders[f"disk_maildown_c{clients}_p50_us"])
    up = float(orders[f"disk_mailup_c{clients}_p50_us"])
    # A 202 that waited for the mail would take the sink's 100 ms more; and
    # the mail must have been going out meanwhile.
    row(f"7 median 202, {clients} client{'s' if clients > 1 else ''}: mail up (100 ms a message) / down",
        f"{up / 1e3:.2f} ms", f"{down / 1e3:.2f} ms", up / down, "no wait (< 100 ms more)",
        up - down < 100e3 and int(orders[f"disk_mailup_c{clients}_errors"]) == 0
        and int(orders["disk_mailup_mailed"]) > 0)

first = json.loads((work / "first-price.json").read_text())
for server, aim in (("brotli", 1500), ("uncompressed", 2500)):
    r = first[server]
    row(f"8 first price on a phone, {server} ({r['requests']} requests, {r['bytes'] / 1024:.0f} KB) / the line's floor",
        f"{r['priceMs']:.0f} ms", f"{r['floorMs']:.0f} ms", r["priceMs"] / r["floorMs"], f"<= {aim} ms",
        r["priceMs"] <= aim)
    rows.append((f"8 layout shift while it loads, {server}", f"{r['cls']:.3f}", "", "", "0",
                 "yes" if r["cls"] == 0 else "NO"))
lighthouse = json.loads((work / "lighthouse.json").read_text())
for category, score in lighthouse["scores"].items():
    rows.append((f"8 Lighthouse mobile {category}", f"{score}", "", "", "100", "yes" if score == 100 else "NO"))

widths = [max(len(r[i]) for r in rows) for i in range(6)]
head = ("goal", "figure", "reference", "ratio", "aim", "met")
widths = [max(w, len(h)) for w, h in zip(widths, head)]
for r in (head,) + tuple(rows):
    print("  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))))

print()
if steps.is_file():
    # seconds, processor seconds, step (older files have no processor column)
    taken = [line.split("\t") for line in steps.read_text().splitlines() if line]
    taken = [(int(t[0]), int(t[1]) if len(t) == 3 else None, t[-1].strip()) for t in taken]
    total = sum(s for s, _, _ in taken)
    known = all(c is not None for _, c, _ in taken)
    cpu = sum(c for _, c, _ in taken) if known else 0
    fresh = any("Qt for Windows" in n and s > 300 for s, _, n in taken)
    print(f"5 the test command's last complete run here ({steps}, {'fresh' if fresh else 'Qt from its cache'}):")
    mmss = lambda s: f"{s // 60:3d} min {s % 60:02d} s"
    for seconds, processor, name in taken:
        print(f"    {mmss(seconds)}  {'' if processor is None else mmss(processor) + ' of processor'}  {name}")
    print(f"    {mmss(total)}  {mmss(cpu) + ' of processor' if known else ''}  in all"
          " (aim on a fresh two-core machine: 40 min)")
    if known:
        # A step cannot take less than its processor time shared by two cores,
        # nor less than it took here on more.
        floor = sum(max(c // 2, s) for s, c, _ in taken)
        print(f"    {mmss(floor)}  at least, on two cores: each step's processor time over two,"
              " or its time here where that is longer")
else:
    print("5 the test command: no complete run on this machine yet (bash scripts/test.sh writes "
          f"{steps})")
PY
