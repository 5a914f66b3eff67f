# shellcheck shell=bash
# What the window start-up figures share: a virtual display without a
# window manager, one start through the probe, alternating runs (the
# machine's load then weighs on every program alike) and medians. Sourced.
#
# start_startup_display HIGHEST LOWEST
#   a 1280x800 virtual display (scripts/lib/virtual-display.sh) for Qt's
#   X11 platform, with a runtime folder that ends with the script.
# startup_run PROGRAM [ARGS...]
#   starts the program through the probe (the caller's variable probe) and
#   prints "MS KIB": the time until its window is mapped and its peak
#   resident memory.
# alternate_runs RUNS DIR NAME...
#   calls each NAME (a function of the caller that prints one line, for
#   instance through startup_run) once before the runs, to warm the caches,
#   then once per run in turn, NAME after NAME; each run's line is added to
#   the file DIR/NAME.
# median_of FILE COLUMN, least_of FILE COLUMN, greatest_of FILE COLUMN
#   of the numbers in that column.
# shellcheck source=scripts/lib/cleanup.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/cleanup.sh"
# shellcheck source=scripts/lib/virtual-display.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/virtual-display.sh"

start_startup_display() {
    start_virtual_display "$1" "$2" 1280x800x24
    export QT_QPA_PLATFORM=xcb
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        at_exit_temp_dir XDG_RUNTIME_DIR
        chmod 700 "$XDG_RUNTIME_DIR"
    fi
    export XDG_RUNTIME_DIR
}

startup_run() {
    : "${probe:?the caller names the probe program in probe}"
    "$probe" "$@" |
        awk '/^mapped_ms/ {ms = $2} /^peak_rss_kib/ {kib = $2} END {print ms, kib}'
}

alternate_runs() {
    local runs=$1 dir=$2 name
    shift 2
    for name in "$@"; do "$name" >/dev/null; done
    for _ in $(seq 1 "$runs"); do
        for name in "$@"; do "$name" >>"$dir/$name"; done
    done
}

median_of() {
    awk -v c="$2" '{print $c}' "$1" | sort -g |
        awk '{a[NR] = $1} END {m = int((NR + 1) / 2); print (NR % 2 ? a[m] : (a[m] + a[m + 1]) / 2)}'
}

least_of() {
    awk -v c="$2" '{print $c}' "$1" | sort -g | head -n 1
}

greatest_of() {
    awk -v c="$2" '{print $c}' "$1" | sort -g | tail -n 1
}
