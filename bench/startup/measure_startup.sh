#!/usr/bin/env bash
# Start-up time (start until the window is mapped) and peak memory of
# framecalc beside a minimal Qt Widgets window, on a virtual display
# without a window manager, then the click-to-answer benchmark.
# Usage: measure_startup.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-15}
bin="$build/bin"
probe="$bin/framecalc_bench_startup_probe"

display=""
for n in $(seq 180 -1 141); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
export DISPLAY=$display
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

measure() {  # measure NAME PROGRAM: prints median/min start-up and median peak RSS
    local name=$1 program=$2 times=() rss=() i out tfile
    tfile=$(mktemp)
    "$probe" "$program" >/dev/null 2>&1 || true  # warm the caches once
    for i in $(seq 1 "$runs"); do
        out=$("$probe" /usr/bin/time -v -o "$tfile" "$program" 2>/dev/null)
        times+=("$(awk '/mapped_ms/ {print $2}' <<<"$out")")
        rss+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tfile")")
    done
    rm -f "$tfile"
    local tmed tmin rmed
    tmed=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    tmin=$(printf '%s\n' "${times[@]}" | sort -n | head -n 1)
    rmed=$(printf '%s\n' "${rss[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    printf '%-16s start-up to mapped: median %7.1f ms (min %7.1f)   peak RSS: median %7d KiB\n' \
        "$name" "$tmed" "$tmin" "$rmed"
    echo "$tmed $rmed"
}

echo "runs per program: $runs, display $display (no window manager)"
mini=$(measure minimal "$bin/framecalc_bench_minimal_window")
full=$(measure framecalc "$bin/framecalc")
head -n 1 <<<"$mini"
head -n 1 <<<"$full"
read -r mt mr < <(tail -n 1 <<<"$mini")
read -r ft fr < <(tail -n 1 <<<"$full")
awk -v mt="$mt" -v ft="$ft" -v mr="$mr" -v fr="$fr" \
    'BEGIN {printf "framecalc / minimal: start-up %.2fx, peak memory %.2fx\n", ft / mt, fr / mr}'

echo
"$bin/framecalc_bench_calc_click" --benchmark_min_time=0.5
