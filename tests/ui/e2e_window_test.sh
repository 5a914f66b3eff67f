#!/usr/bin/env bash
# Starts framecalc on a virtual X display with a window manager and checks
# what only the window manager sees: caption, client size, fixed size, no
# maximise, stays on top, centred with its frame. Saves a picture of the
# window. Exits 77 (skipped) when Xvfb is not installed.
# Usage: e2e_window_test.sh FRAMECALC WINDOW-SHOT-TOOL OUTPUT-DIR
set -uo pipefail
app=$1
shot_tool=$2
out_dir=$3
caption="Калькулятор багета, карманов и перекидных устройств"

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi
for tool in xdotool xprop xwininfo xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
mkdir -p "$out_dir"

# shellcheck source=scripts/lib/checks.sh
. "$(dirname "$0")/../../scripts/lib/checks.sh"

# shellcheck source=scripts/lib/cleanup.sh
. "$(dirname "$0")/../../scripts/lib/cleanup.sh"

# shellcheck source=scripts/lib/virtual-display.sh
. "$(dirname "$0")/../../scripts/lib/virtual-display.sh"
start_virtual_display 140 101 1280x800x24 || { echo "FAIL: no free display number"; exit 1; }

have_wm=0
start_window_manager && have_wm=1
[ "$have_wm" = 1 ] || echo "note: no window manager; checking the hints the program sets"

[ -n "${XDG_RUNTIME_DIR:-}" ] || at_exit_temp_dir XDG_RUNTIME_DIR
export XDG_RUNTIME_DIR

# A settings file that the program refuses: its error box shows instead of
# the window, and closing the box ends the program with status 4.
"$app" --shop "$out_dir/no-such-shop.toml" 2>"$out_dir/refused.log" &
refused_pid=$!
at_exit_end_process "$refused_pid"
# The box's title is the program's name up to its first dot, capitalised.
box_title=$(basename "$app")
box_title=${box_title%%.*}
box_title=${box_title^}
box=$(wait_for_window "$box_title" 10 "$refused_pid") || box=""
check "a refused settings file shows the error box" [ -n "$box" ]
check "and no calculator window" \
    bash -c '[ -z "$(xdotool search --onlyvisible --name "^$1" 2>/dev/null)" ]' _ "$caption"
if [ -n "$box" ]; then
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
    xdotool key --window "$box" Return
fi
for _ in $(seq 1 50); do kill -0 "$refused_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$refused_pid" 2>/dev/null && kill "$refused_pid"
status=0
wait "$refused_pid" || status=$?
check "closing the box ends the program with status 4 (got $status)" [ "$status" -eq 4 ]
check "the refusal names the file on standard error" grep -q "no-such-shop.toml" "$out_dir/refused.log"

# The shop's own contacts, so that the caption is the calculator's alone
# (a demonstration build adds a notice to it).
shop_file=$(realpath "$(dirname "$0")/real_contacts.toml")
"$app" --shop "$shop_file" &
app_pid=$!
at_exit_end_process "$app_pid"

window=$(wait_for_window "$caption" 10) ||
    { echo "FAIL: the window did not appear"; exit 1; }
sleep 0.5

name=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
check "caption is the calculator's" [ "$name" = "$caption" ]

# The icon's small sizes come with the window, the large ones once it has
# been drawn: by now the window manager has every one of them (xprop reads
# only part of so long a property unless told).
icon_sizes=$(xprop -len 1048576 -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x' | tr -dc '0-9\n' |
    sort -n | tr '\n' ' ')
check "the icon in every size (got: ${icon_sizes:-none})" [ "$icon_sizes" = "16 24 32 48 64 128 256 " ]

geometry=$(xwininfo -id "$window")
width=$(awk '/^  Width:/ {print $2}' <<<"$geometry")
height=$(awk '/^  Height:/ {print $2}' <<<"$geometry")
check "client area 655 x 417 (got ${width} x ${height})" [ "$width" = 655 -a "$height" = 417 ]

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
check "minimum size 655 by 417" grep -q "minimum size: 655 by 417" <<<"$hints"
check "maximum size 655 by 417" grep -q "maximum size: 655 by 417" <<<"$hints"

# _MOTIF_WM_HINTS = flags, functions, decorations, ...: no maximise
# function (0x10) and no maximise button (0x40).
motif=$(xprop -id "$window" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
read -r _ functions decorations _ <<<"$motif"
check "no maximise function in the motif hints ($functions)" [ $((functions & 0x10)) -eq 0 ]
check "no maximise button in the motif hints ($decorations)" [ $((decorations & 0x40)) -eq 0 ]
check "minimise button in the motif hints" [ $((decorations & 0x20)) -ne 0 ]

state=$(xprop -id "$window" _NET_WM_STATE)
check "stays on top (_NET_WM_STATE_ABOVE)" grep -q "_NET_WM_STATE_ABOVE" <<<"$state"

# Where the framed window lies against the work area (the screen less any
# panels): prints twice the offset of its centre, across and down.
frame_offset() {
    local extents left right top bottom info x y area
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
    read -r left right top bottom <<<"$extents"
    [ -n "$bottom" ] || return 1
    info=$(xwininfo -id "$window")
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    [ -n "$area" ] || area="0 0 $(xdpyinfo | awk '/dimensions:/ {sub("x", " ", $2); print $2}')"
    read -r area_x area_y area_w area_h _ <<<"$area"
    echo "$((2 * (x - left - area_x) + left + 655 + right - area_w))" \
         "$((2 * (y - top - area_y) + top + 417 + bottom - area_h))" "$top"
}

if [ "$have_wm" = 1 ]; then
    # The whole window, title bar and borders included, is centred on the
    # work area within a pixel, once the window manager has framed it.
    offset=""
    for _ in $(seq 1 50); do
        if offset=$(frame_offset); then
            read -r dx dy top <<<"$offset"
            [ "$top" -gt 0 ] && [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] && break
        fi
        sleep 0.1
    done
    read -r dx dy top <<<"${offset:-x x 0}"
    check "framed window centred on the work area (title bar $top px; off by $dx/2, $dy/2 px)" \
        bash -c '[ "$1" -gt 0 ] && [ "${2#-}" -le 2 ] && [ "${3#-}" -le 2 ]' _ "$top" "$dx" "$dy"

    actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
    check "the window manager allows minimising" grep -q "_NET_WM_ACTION_MINIMIZE" <<<"$actions"
    check "the window manager allows no maximising" bash -c '! grep -q "_NET_WM_ACTION_MAXIMIZE" <<<"$1"' _ "$actions"
    check "the window manager allows no resizing" bash -c '! grep -q "_NET_WM_ACTION_RESIZE" <<<"$1"' _ "$actions"
    # A resize request is refused.
    xdotool windowsize "$window" 900 600 >/dev/null 2>&1
    sleep 0.5
    width=$(xwininfo -id "$window" | awk '/^  Width:/ {print $2}')
    check "still 655 wide after a resize request (got $width)" [ "$width" = 655 ]
fi

if "$shot_tool" "$window" "$out_dir/framecalc-e2e.png"; then
    echo "ok: picture saved to $out_dir/framecalc-e2e.png"
else
    echo "FAIL: could not save a picture of the window"
    failures=$((failures + 1))
fi

if [ "$have_wm" = 1 ]; then
    # Closing the window through the window manager ends the program. The
    # window manager closes the active window on Alt+F4; on a busy machine
    # the activation may not have reached it before the key does, so the
    # key is given up to three times.
    for _ in 1 2 3; do
        xdotool windowactivate --sync "$window" >/dev/null 2>&1
        xdotool key --window "$window" alt+F4
        for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$app_pid" 2>/dev/null || break
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        check "closing the window ends the program" false
    else
        wait "$app_pid"
        check "closing the window ends the program with status 0" [ $? -eq 0 ]
    fi
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
