#!/usr/bin/env bash
# The Windows program as a shop receives it, under Wine on a virtual X
# display with a window manager: the unpacked program folder with nothing
# else on Wine's search path. Checks what the window manager sees (caption,
# client size, fixed size, on top), drives "Рассчитать" on each tab with the
# mouse and keyboard and reads the results back through the clipboard, as a
# person copying them would, and checks that ЗАКАЗАТЬ hands the exact address
# to the program registered for mailto: in the Wine prefix.
# Usage: e2e_wine_window_test.sh PROGRAM-DIR PROBE-EXE QUOTE ORDER-MAILBOX OUTPUT-DIR
#   PROGRAM-DIR    the unpacked zip (framecalc.exe and its DLLs)
#   PROBE-EXE      a Windows program that writes its first argument to the
#                  file named by FRAMECALC_PROBE_OUT
#   QUOTE          a framecalc-quote of this machine, for the expected answers
#   ORDER-MAILBOX  the mailbox the program was built with (unused: the run
#                  gives the program a settings file, whose mailbox counts)
# Environment: WINEPREFIX (a prepared prefix), WINE (the wine64 loader).
set -uo pipefail
program_dir=$1
probe=$2
quote=$3
mailbox=$4
out_dir=$5
wine=${WINE:-/usr/lib/wine/wine64}
caption="Калькулятор багета, карманов и перекидных устройств"
mkdir -p "$out_dir"

for tool in Xvfb openbox xdotool xprop xwininfo xclip; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

# shellcheck source=scripts/lib/checks.sh
. "$(dirname "$0")/../../scripts/lib/checks.sh"

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# shellcheck source=scripts/lib/cleanup.sh
. "$(dirname "$0")/../../scripts/lib/cleanup.sh"
mailto_saved=$out_dir/mailto.reg
restore_prefix() {
    wineserver -k >/dev/null 2>&1 || true
    # The prefix's own mailto: handler comes back.
    "$wine" reg delete 'HKCR\mailto' /f >/dev/null 2>&1 || true
    [ -s "$mailto_saved" ] && "$wine" regedit /S "$(windows_path "$mailto_saved")" >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1 || true
}
at_exit restore_prefix

# shellcheck source=scripts/lib/virtual-display.sh
. "$(dirname "$0")/../../scripts/lib/virtual-display.sh"
start_virtual_display 170 151 1280x800x24 || { echo "FAIL: no free display number"; exit 1; }
start_window_manager || echo "note: no window manager answered"

# A Wine server of this display's own: Wine's desktop process keeps the
# display it was started with.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
unset WINEPATH

# mailto: opens the probe instead of Wine's browser; the probe gets the
# MinGW runtime from the program folder beside it.
mkdir -p "$out_dir/probe"
cp "$probe" "$out_dir/probe/"
probe=$out_dir/probe/$(basename "$probe")
for dll in "$program_dir"/lib*.dll; do cp "$dll" "$out_dir/probe/"; done
rm -f "$mailto_saved"
"$wine" regedit /E "$(windows_path "$mailto_saved")" 'HKEY_CLASSES_ROOT\mailto' >/dev/null 2>&1 || true
probe_out=$out_dir/mailto.txt
rm -f "$probe_out"
"$wine" reg add 'HKCR\mailto' /v 'URL Protocol' /d '' /f >/dev/null
"$wine" reg add 'HKCR\mailto\shell\open\command' /ve /d "\"$(windows_path "$probe")\" \"%1\"" \
    /f >/dev/null
export FRAMECALC_PROBE_OUT
FRAMECALC_PROBE_OUT=$(windows_path "$probe_out")

# The shop's own contacts, so that the caption is the calculator's alone (a
# demonstration build adds a notice to it); the expected answers and the
# order are those of this file too.
shop_file=$(realpath "$(dirname "$0")/real_contacts.toml")
mailbox=$(sed -n 's/^order_mailbox = "\(.*\)"$/\1/p' "$shop_file")

(cd "$program_dir" && exec "$wine" ./framecalc.exe --shop "$(windows_path "$shop_file")") \
    >"$out_dir/framecalc.log" 2>&1 &
app_pid=$!
at_exit_end_process "$app_pid"

# Generous: the first Wine program with a display on a new machine was once
# seen to take over 30 s, where it takes 5 s afterwards.
window=$(wait_for_window "$caption" 90 "$app_pid") || {
    echo "FAIL: the window did not appear ($SECONDS s into the test)"
    kill -0 "$app_pid" 2>/dev/null && echo "(the program still runs)" || echo "(the program ended)"
    echo "windows on the display:"
    xdotool search --name . getwindowname %@ 2>/dev/null | sed 's/^/  /'
    echo
    cat "$out_dir/framecalc.log"
    exit 1
}
sleep 1

name=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
same "caption is the calculator's" "$caption" "$name"
size() { xwininfo -id "$window" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}'; }
same "client area 655 x 417" 655x417 "$(size)"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
check "minimum size 655 by 417" grep -q "minimum size: 655 by 417" <<<"$hints"
check "maximum size 655 by 417" grep -q "maximum size: 655 by 417" <<<"$hints"
check "stays on top" grep -q _NET_WM_STATE_ABOVE <<<"$(xprop -id "$window" _NET_WM_STATE)"
xdotool windowsize "$window" 800 600
sleep 1
same "a request to resize leaves 655 x 417" 655x417 "$(size)"

# Controls by their place in the client area; a tab's page starts below the
# tab bar (2, 23).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
type_over() { # X Y TEXT
    click "$1" "$2"
    xdotool key --window "$window" ctrl+a
    xdotool type --window "$window" --delay 30 "$3"
    sleep 0.3
}
copied() { # X Y: the whole text of the control there, through the clipboard
    printf '' | xclip -selection clipboard
    click "$1" "$2"
    xdotool key --window "$window" ctrl+a ctrl+c
    sleep 0.5
    xclip -o -selection clipboard 2>/dev/null | sed 's/\r$//'
}
page() { echo $((2 + $1)) $((23 + $2)); }
calculate() { click $(page 113 347); sleep 0.5; }

# The window's answers against the engine's for the same request.
compare() { # DESCRIPTION REQUEST-JSON
    local what=$1 answer
    answer=$(printf '%s\n' "$2" | "$quote" --shop "$shop_file" --jsonl --decimal-separator "$separator")
    same "$what: weight" "$(jq -r .WeightText <<<"$answer")" "$(copied 281 46)"
    same "$what: price" "$(jq -r .UnitPriceText <<<"$answer")" "$(copied 349 46)"
    same "$what: price at the quantity" "$(jq -r .BatchPriceText <<<"$answer")" "$(copied 416 46)"
    same "$what: answer text" "$(jq -r .DescriptionText <<<"$answer" | sed 's/\r$//')" \
        "$(copied 447 235)"
    summary=$(jq -r .SummaryLine <<<"$answer")
}

# The decimal separator the window shows is the Windows user's; the
# default frame's weight tells which one it is.
calculate
weight=$(copied 281 46)
case $weight in
    *,*) separator=, ;;
    *) separator=. ;;
esac
echo "note: the user's decimal separator is '$separator' (weight $weight)"

# Рамки: sizes and quantity typed, gold moulding.
type_over $(page 46 45) 450
type_over $(page 114 45) 350
type_over $(page 182 45) 12
click $(page 22 133)
calculate
compare "frame" '{"tab":"frame","WidthText":"450","HeightText":"350","QuantityText":"12","FrameMaterial":"Gold"}'

# Карманы, the next tab by the keyboard from within the page.
next_tab() {
    click $(page 46 45)
    xdotool key --window "$window" ctrl+Tab
}
next_tab
sleep 0.5
type_over $(page 46 45) 210
type_over $(page 114 45) 297
type_over $(page 182 45) 20
calculate
compare "pocket" '{"tab":"pocket","WidthText":"210","HeightText":"297","QuantityText":"20"}'

# Перекидные.
next_tab
sleep 0.5
type_over $(page 57 158) 7
type_over $(page 169 158) 3
calculate
compare "flip display" '{"tab":"torn","FramesText":"7","QuantityText":"3"}'

# ЗАКАЗАТЬ with the flip display's summary.
click 609 403
for _ in $(seq 1 100); do
    [ -s "$probe_out" ] && break
    sleep 0.1
done
same "ЗАКАЗАТЬ hands the order's address to the mailto: handler" \
    "mailto:$mailbox?subject=ЗАКАЗ РАМОК&body=$summary%0d%0dНЕ ЗАБУДЬТЕ ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И ПРИСЛАТЬ ФОТОГРАФИЮ, ЭСКИЗ ИЛИ НАБРОСОК СТЕНДА" \
    "$(cat "$probe_out" 2>/dev/null)"

xwd -silent -id "$window" 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$out_dir/window.png" 2>/dev/null || true

# Closing the window ends the program.
xdotool key --window "$window" alt+F4
for _ in $(seq 1 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
check "closing the window ends the program" bash -c "! kill -0 $app_pid 2>/dev/null"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
