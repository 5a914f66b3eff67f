#!/usr/bin/env bash
# Builds the calculator (preset app, build dir build/app/: the two programs
# and the office module, no tests) and starts it. With no display it starts
# a virtual X display, saves a picture of the window as
# build/framecalc-screenshot.png and keeps running until interrupted;
# RUN_SCREENSHOT_ONLY=1 ends it after the picture. The shop's contacts are
# the placeholders unless build/app was configured with its own (README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Only what building and running needs; the test command installs the rest.
bash scripts/install-deps.sh core ui actions
cmake --preset app
cmake --build --preset app

app="$root/build/app/bin/framecalc"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$app"
fi

# shellcheck source=scripts/lib/cleanup.sh
. "$root/scripts/lib/cleanup.sh"
trap 'exit 130' INT TERM

# shellcheck source=scripts/lib/virtual-display.sh
. "$root/scripts/lib/virtual-display.sh"
start_virtual_display 99 20 1280x800x24 || exit 1
echo "run.sh: no display found; started the virtual display Xvfb $DISPLAY"

"$app" &
app_pid=$!
at_exit_end_process "$app_pid"

# A demonstration build (placeholder contacts) adds a notice to the caption.
caption="Калькулятор багета, карманов и перекидных устройств( — .*)?"
if ! window=$(wait_for_window "$caption" 10 "$app_pid") && ! kill -0 "$app_pid" 2>/dev/null; then
    echo "run.sh: framecalc ended before its window appeared" >&2
    exit 1
fi
if [ -z "$window" ]; then
    echo "run.sh: the window did not appear" >&2
    exit 1
fi
sleep 0.5  # let it paint

shot="$root/build/framecalc-screenshot.png"
if xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$shot.tmp" &&
    mv "$shot.tmp" "$shot"; then
    echo "run.sh: window picture saved to $shot"
else
    echo "run.sh: could not save a picture of the window" >&2
fi

if [ "${RUN_SCREENSHOT_ONLY:-0}" = "1" ]; then
    exit 0
fi
echo "run.sh: framecalc runs on $DISPLAY; press Ctrl+C to stop"
wait "$app_pid" || true
