#!/usr/bin/env bash
# Saves a picture of the framecalc window, as it opens, to a PNG file: the
# screenshot that the AppStream metainfo names. Runs the program on a
# virtual X display of its own (Xvfb) without a window manager, so that
# the picture is the window's client area alone.
# The picture shows a quote of the frame tab's defaults.
# Usage: window_picture.sh FRAMECALC OUTPUT.png
set -euo pipefail
app=$1
picture=$2
# A demonstration build (placeholder contacts) adds a notice to the caption.
caption="Калькулятор багета, карманов и перекидных устройств( — .*)?"

# shellcheck source=scripts/lib/cleanup.sh
. "$(dirname "$0")/../scripts/lib/cleanup.sh"

# shellcheck source=scripts/lib/virtual-display.sh
. "$(dirname "$0")/../scripts/lib/virtual-display.sh"
start_virtual_display 180 141 1024x768x24 || exit 1

at_exit_temp_dir XDG_RUNTIME_DIR
export XDG_RUNTIME_DIR
"$app" &
at_exit_end_process $!
window=$(wait_for_window "$caption" 15) ||
    { echo "window_picture.sh: the window did not appear" >&2; exit 1; }
sleep 0.5
# A quote of the frame tab's defaults fills the answer area: "Рассчитать"
# lies at the bottom of the tab, 4 pixels in and 335 down in the page.
xdotool mousemove --window "$window" 115 370 click 1
sleep 1  # let it paint
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$picture.tmp"
mv "$picture.tmp" "$picture"
echo "window_picture.sh: saved $picture"
