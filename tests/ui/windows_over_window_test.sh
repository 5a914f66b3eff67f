#!/usr/bin/env bash
# The windows that open over the calculator's window (the validation box,
# a tooltip) as another process reads the screen, on a virtual X display
# without a compositing manager, first without a window manager, then under
# openbox. Two readers: the screen itself (Xvfb's frame buffer, mapped to a
# file, what a monitor would show) and xwd -root (what a screenshot shows).
# Each must hold the window's text on a light ground: the box's a second
# after the click on "Рассчитать", the tooltip's half a second after its
# window appears. Leaves the pictures in OUTPUT-DIR. Exits 77 (skipped)
# without Xvfb.
# Usage: windows_over_window_test.sh FRAMECALC OUTPUT-DIR
set -uo pipefail
app=$1
out_dir=$2

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi
for tool in xdotool xwininfo xwd xwdtopnm pnmcut ppmtoppm pnmtopng pngtopnm python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
mkdir -p "$out_dir"
out_dir=$(realpath "$out_dir")

# shellcheck source=scripts/lib/checks.sh
. "$(dirname "$0")/../../scripts/lib/checks.sh"

# shellcheck source=scripts/lib/virtual-display.sh
. "$(dirname "$0")/../../scripts/lib/virtual-display.sh"

frame_buffer_dir=""
at_exit_temp_dir frame_buffer_dir
start_virtual_display 330 311 1280x800x24 -fbdir "$frame_buffer_dir" ||
    { echo "FAIL: no free display number"; exit 1; }
frame_buffer=$frame_buffer_dir/Xvfb_screen0
[ -n "${XDG_RUNTIME_DIR:-}" ] || at_exit_temp_dir XDG_RUNTIME_DIR
export XDG_RUNTIME_DIR QT_QPA_PLATFORM=xcb

caption="Калькулятор багета, карманов и перекидных устройств"
# The box's title is the program's name up to its first dot, capitalised.
box_title=$(basename "$app")
box_title=${box_title%%.*}
box_title=${box_title^}
shop_file=$(realpath "$(dirname "$0")/real_contacts.toml")

# Places on the calculator's window (its client area, 655 x 417), the frame
# tab being the one shown at the start.
width_edit="47 68"
calculate_button="114 370"

now_ms() { date +%s%3N; }

# window_of NAME OVERRIDE: a viewable window of the program named NAME (in
# any case: a tooltip's is the program's name), override-redirect (a
# tooltip) or not (the box), if there is one.
window_of() {
    local id info
    for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        info=$(xwininfo -id "$id" 2>/dev/null) || continue
        grep -qi "^xwininfo: Window id: 0x[0-9a-f]* \"$1\"\$" <<<"$info" &&
            grep -q "Override Redirect State: $2" <<<"$info" && { echo "$id"; return; }
    done
}

# geometry WINDOW: "X Y WIDTH HEIGHT" of its client area on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
        /^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print x, y, w, h}'
}

# pixels PICTURE... -- X Y WIDTH HEIGHT: with one PNG picture, "DARK LIGHT",
# its pixels of the area with grey below 100 and above 200 (glyphs and
# their ground); with two, the number of the area's pixels that differ.
pixels() {
    local pictures=() picture
    while [ "$1" != -- ]; do pictures+=("$1"); shift; done
    shift
    for picture in "${pictures[@]}"; do pngtopnm "$picture" | pnmcut "$@" | ppmtoppm; done |
        python3 -c '
import sys
data, at, areas = sys.stdin.buffer.read(), 0, []
def field():
    global at
    while data[at:at + 1].isspace():
        at += 1
    start = at
    while not data[at:at + 1].isspace():
        at += 1
    return data[start:at]
while at < len(data) and data[at:].strip():
    _, width, height, _ = field(), int(field()), int(field()), field()
    areas.append(data[at + 1:at + 1 + 3 * width * height])
    at += 1 + 3 * width * height
if len(areas) == 2:
    print(sum(areas[0][i:i + 3] != areas[1][i:i + 3] for i in range(0, len(areas[0]), 3)))
else:
    dark = light = 0
    for i in range(0, len(areas[0]), 3):
        grey = (areas[0][i] * 11 + areas[0][i + 1] * 16 + areas[0][i + 2] * 5) // 32
        dark += grey < 100
        light += grey > 200
    print(dark, light)'
}

# read_screens NAME: the screen as each reader has it now, as
# NAME-screen.png and NAME-xwd.png.
read_screens() {
    xwdtopnm <"$frame_buffer" 2>/dev/null | pnmtopng >"$1-screen.png"
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1-xwd.png"
}

# read_before NAME: the screen, as NAME-before.png, before a window opens.
read_before() {
    xwdtopnm <"$frame_buffer" 2>/dev/null | pnmtopng >"$1-before.png"
}

# check_text WHAT NAME X Y WIDTH HEIGHT: both readers' pictures hold text
# (at least 20 dark pixels) on a light ground in the area, and the area is
# not what the screen held there before the window opened (NAME-before.png),
# as it would be if the window were never drawn.
check_text() {
    local what=$1 name=$2 reader dark light changed
    shift 2
    for reader in screen xwd; do
        read -r dark light <<<"$(pixels "$name-$reader.png" -- "$@")"
        changed=$(pixels "$name-before.png" "$name-$reader.png" -- "$@")
        echo "note: $what, read by $reader: $dark dark and $light light of $(($3 * $4)) pixels, $changed changed"
        check "$what holds its text as $reader reads it" \
            bash -c '[ "$1" -ge 20 ] && [ "$2" -gt "$1" ] && [ "$3" -ge 100 ]' _ "$dark" "$light" "$changed"
    done
}

# The windows opened over the calculator, each on a fresh start of it.
open_box() { # the validation box: width 0 on the frame tab, then "Рассчитать"
    local window=$1 name=$2 clicked box x y w h
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $width_edit click 1
    xdotool key --window "$window" ctrl+a
    xdotool type --window "$window" 0
    read_before "$name"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $calculate_button click 1
    clicked=$(now_ms)
    box=""
    while [ $(($(now_ms) - clicked)) -lt 1000 ] && [ -z "$box" ]; do
        box=$(window_of "$box_title" no)
    done
    check "the validation box opens within a second of the click" [ -n "$box" ]
    [ -n "$box" ] || return
    read -r x y w h <<<"$(geometry "$box")"
    sleep "$(awk -v ms=$((1000 - ($(now_ms) - clicked))) 'BEGIN {print (ms > 0 ? ms : 0) / 1000}')"
    read_screens "$name"
    # The message stands in the box's upper half, its button below.
    check_text "the validation box" "$name" "$x" "$y" "$w" $((h / 2))
    xdotool key Return # the box has the focus; it closes on the key's press
}

open_tooltip() { # the width field's tooltip, the pointer resting on it
    local window=$1 name=$2 hovered tip x y w h
    # Qt shows tooltips for the active window only: a click makes it so.
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $width_edit click 1
    read_before "$name"
    xdotool mousemove_relative 1 1
    hovered=$(now_ms)
    tip=""
    while [ $(($(now_ms) - hovered)) -lt 5000 ] && [ -z "$tip" ]; do
        tip=$(window_of "$box_title" yes)
    done
    check "the tooltip opens" [ -n "$tip" ]
    [ -n "$tip" ] || return
    read -r x y w h <<<"$(geometry "$tip")"
    sleep 0.5
    read_screens "$name"
    check_text "the tooltip" "$name" "$x" "$y" "$w" "$h"
}

run_cases() { # run_cases SETTING: every window over the calculator
    local setting=$1 opener window
    for opener in open_box open_tooltip; do
        "$app" --shop "$shop_file" &
        app_pid=$!
        window=$(wait_for_window "$caption" 10 "$app_pid") || window=""
        check "the calculator's window appears ($setting)" [ -n "$window" ]
        if [ -n "$window" ]; then
            sleep 0.5 # its first frame drawn
            "$opener" "$window" "$out_dir/$setting-${opener#open_}"
        fi
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    done
}

run_cases no-wm
if start_window_manager; then
    run_cases openbox
else
    echo "note: openbox is not installed or did not answer; only the run without a window manager"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
