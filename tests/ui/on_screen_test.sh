#!/usr/bin/env bash
# Runs a Qt test program that reads what it shows off the screen on a
# virtual X display: first without a window manager, then under openbox,
# each run in a folder of its own for the pictures it leaves. Exits 77
# (skipped) without Xvfb.
# Usage: on_screen_test.sh HIGHEST-DISPLAY LOWEST-DISPLAY TEST-PROGRAM OUTPUT-DIR
set -euo pipefail
highest=$1
lowest=$2
program=$3
out_dir=$4

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi
mkdir -p "$out_dir"
cd "$out_dir" || exit 1

# shellcheck source=scripts/lib/checks.sh
. "$(dirname "$0")/../../scripts/lib/checks.sh"

# shellcheck source=scripts/lib/virtual-display.sh
. "$(dirname "$0")/../../scripts/lib/virtual-display.sh"
start_virtual_display "$highest" "$lowest" 1280x800x24 ||
    { echo "FAIL: no free display number"; exit 1; }
[ -n "${XDG_RUNTIME_DIR:-}" ] || at_exit_temp_dir XDG_RUNTIME_DIR
export XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=xcb

mkdir -p no-wm openbox
check "$(basename "$program") on the screen without a window manager" \
    bash -c 'cd no-wm && exec "$1"' _ "$program"

if start_window_manager; then
    check "$(basename "$program") on the screen under openbox" \
        bash -c 'cd openbox && exec "$1"' _ "$program"
else
    echo "note: openbox is not installed or did not answer; only the run without a window manager"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
