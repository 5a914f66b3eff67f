#!/usr/bin/env bash
# Start-up time (start until the window is mapped) and peak memory of
# framecalc beside a bare Qt Widgets window of the same size, in
# alternating runs on a virtual display without a window manager. The last
# line is the summary that bench/report.sh reads.
#   --text   runs a third program in turn: the bare window with one label
#            in the calculator's font, what text alone adds to the start
#   --click  ends with the click-to-answer benchmark
# Usage: measure_startup.sh [--text] [--click] BUILD-DIR [RUNS]
set -euo pipefail
text=no
click=no
while [ $# -gt 0 ]; do
    case $1 in
        --text) text=yes ;;
        --click) click=yes ;;
        *) break ;;
    esac
    shift
done
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-20}
bin="$build/bin"
probe="$bin/framecalc_bench_startup_probe"

# shellcheck source=bench/startup/startup_runs.sh
. "$(dirname "$0")/startup_runs.sh"
start_startup_display 180 141
work=""
at_exit_temp_dir work

minimal() { startup_run "$bin/framecalc_bench_minimal_window"; }
text() { startup_run "$bin/framecalc_bench_text_window"; }
framecalc() { startup_run "$bin/framecalc"; }
programs=(minimal framecalc)
[ "$text" = no ] || programs=(minimal text framecalc)
alternate_runs "$runs" "$work" "${programs[@]}"

printf 'runs: %d each, alternating, display %s (no window manager)\n' "$runs" "$DISPLAY"
for name in "${programs[@]}"; do
    printf '%-10s to mapped: median %7.1f ms (min %7.1f, max %7.1f)   peak RSS: median %7.0f KiB (min %d, max %d)\n' \
        "$name" "$(median_of "$work/$name" 1)" "$(least_of "$work/$name" 1)" \
        "$(greatest_of "$work/$name" 1)" "$(median_of "$work/$name" 2)" \
        "$(least_of "$work/$name" 2)" "$(greatest_of "$work/$name" 2)"
done
if [ "$click" = yes ]; then
    echo
    "$bin/framecalc_bench_calc_click" --benchmark_min_time=0.5
fi
text_figures=""
if [ "$text" = yes ]; then
    text_figures=$(printf ' text_ms=%s text_kib=%s' "$(median_of "$work/text" 1)" "$(median_of "$work/text" 2)")
fi
awk -v mt="$(median_of "$work/minimal" 1)" -v ft="$(median_of "$work/framecalc" 1)" \
    -v mr="$(median_of "$work/minimal" 2)" -v fr="$(median_of "$work/framecalc" 2)" -v text="$text_figures" 'BEGIN {
    printf "startup minimal_ms=%.1f framecalc_ms=%.1f time_ratio=%.2f minimal_kib=%.0f framecalc_kib=%.0f memory_ratio=%.2f%s\n",
        mt, ft, ft / mt, mr, fr, fr / mr, text
}'
