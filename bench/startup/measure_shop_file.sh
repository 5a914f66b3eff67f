#!/usr/bin/env bash
# What reading the shop's settings file adds to the window's start: start
# until the window is mapped, with a full settings file (every contact and
# every rate) and without one, beside a bare Qt window for reference, in
# alternating runs on a virtual display without a window manager. A figure
# for people, not a test.
# Usage: measure_shop_file.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-10}
bin="$build/bin"
probe="$bin/framecalc_bench_startup_probe"
app="$bin/framecalc"

# shellcheck source=bench/startup/startup_runs.sh
. "$(dirname "$0")/startup_runs.sh"
start_startup_display 260 251
work=""
at_exit_temp_dir work

# Every rate of the price list at its built-in value, written out.
shop=$work/shop.toml
"$bin/framecalc-quote" --settings | python3 -c '
import json, sys
settings = json.loads(sys.stdin.readline())
print("[contacts]")
print("site_base_url = \"https://www.ramki-na-zakaz.ru\"")
print("site_display_name = \"www.ramki-na-zakaz.ru\"")
print("order_mailbox = \"zakaz@ramki-na-zakaz.ru\"")
print("consult_phone = \"+7 (812) 555-01-02\"")
print("[prices]")
for role, price in settings["Prices"].items():
    print(role + " = " + price["Text"])
' >"$shop"
"$bin/framecalc-quote" --shop "$shop" --settings >/dev/null  # the file is taken

without() { startup_run "$app"; }
with() { startup_run "$app" --shop "$shop"; }
bare() { startup_run "$bin/framecalc_bench_minimal_window"; }
alternate_runs "$runs" "$work" without with bare

rates=$(awk '/^\[prices\]/ {on = 1; next} on && / = / {n++} END {print n}' "$shop")
printf 'runs: %d each, alternating, display %s (no window manager)\n' "$runs" "$DISPLAY"
printf 'framecalc without a settings file: median %7.1f ms (min %7.1f)\n' \
    "$(median_of "$work/without" 1)" "$(least_of "$work/without" 1)"
printf 'framecalc --shop (%d rates):       median %7.1f ms (min %7.1f)\n' "$rates" \
    "$(median_of "$work/with" 1)" "$(least_of "$work/with" 1)"
printf 'bare Qt window (reference):        median %7.1f ms (min %7.1f)\n' \
    "$(median_of "$work/bare" 1)" "$(least_of "$work/bare" 1)"
