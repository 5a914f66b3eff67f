#!/usr/bin/env bash
# Runs the start test (calculator_start_test.cpp) on a virtual X display,
# where it also reads the refusing box off the screen: first without a
# window manager, then under openbox. Exits 77 (skipped) without Xvfb.
# Usage: calculator_start_test.sh TEST-PROGRAM OUTPUT-DIR
set -euo pipefail
program=$1
out_dir=$2

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi
mkdir -p "$out_dir"
cd "$out_dir" || exit 1

# shellcheck source=scripts/lib/checks.sh
. "$(dirname "$0")/../../scripts/lib/checks.sh"

# shellcheck source=scripts/lib/cleanup.sh
. "$(dirname "$0")/../../scripts/lib/cleanup.sh"

# shellcheck source=scripts/lib/virtual-display.sh
. "$(dirname "$0")/../../scripts/lib/virtual-display.sh"
start_virtual_display 250 231 1280x800x24 || { echo "FAIL: no free display number"; exit 1; }
[ -n "${XDG_RUNTIME_DIR:-}" ] || at_exit_temp_dir XDG_RUNTIME_DIR
export XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=xcb

# Each run leaves the pictures of the boxes it saw in a folder of its own.
mkdir -p no-wm openbox
check "the start, its box drawn on the screen, without a window manager" \
    bash -c 'cd no-wm && exec "$1"' _ "$program"

if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    at_exit_end_process $!
    for _ in $(seq 1 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    check "the start, its box drawn on the screen, under openbox" \
        bash -c 'cd openbox && exec "$1"' _ "$program"
else
    echo "note: openbox is not installed; only the run without a window manager"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
