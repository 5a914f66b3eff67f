#!/usr/bin/env bash
# The installer's contacts page as an administrator fills it, under Wine on
# a virtual display: the directory page passed, one field of four filled is
# refused (the page stays and nothing is written), all four filled write
# them, quotes and backslashes escaped, into %ProgramData%\framecalc\shop.toml
# with the template's prices, and the shop's name in the fifth field with
# them.
# Usage: wine_installer_page_test.sh SETUP.exe TEMPLATE.toml OUT_DIR
# Run with the Wine prefix of scripts/lib/windows-env.sh (WINEPREFIX set,
# no framecalc installed, no settings file); WINE names Wine's loader.
set -euo pipefail
setup=$1
template=$2
out_dir=$3
wine=${WINE:-/usr/lib/wine/wine64}
mkdir -p "$out_dir"
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=scripts/lib/checks.sh
. "$here/../../scripts/lib/checks.sh"
# shellcheck source=scripts/lib/cleanup.sh
. "$here/../../scripts/lib/cleanup.sh"
at_exit 'wineserver -k >/dev/null 2>&1 || true'
# shellcheck source=scripts/lib/virtual-display.sh
. "$here/../../scripts/lib/virtual-display.sh"
start_virtual_display 280 271 1024x768x24 || { echo "FAIL: no free display number"; exit 1; }
start_window_manager || echo "note: no window manager answered"
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

settings=$WINEPREFIX/drive_c/ProgramData/framecalc/shop.toml
"$wine" "$setup" >"$out_dir/setup.log" 2>&1 &
setup_pid=$!
at_exit_end_process "$setup_pid"
window=$(wait_for_window "Установка framecalc .*" 60 "$setup_pid") ||
    { echo "FAIL: the installer's window did not appear"; exit 1; }
sleep 1
# The directory page: on to the contacts.
xdotool key --window "$window" Return
sleep 2
# The fields by their place in the page, as a person clicks them.
fill() { # X Y TEXT
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.3
    xdotool type --delay 30 "$3"
    sleep 0.3
}
install_button() { xdotool mousemove --window "$window" 420 338 click 1; sleep 2; }
titled() { xdotool search --onlyvisible --name "^Установка framecalc .*" 2>/dev/null | sort || true; }
fill 407 147 "https://page.test"
before=$(titled)
install_button
# A message box says all four or none; the page stays.
box=$(comm -13 <(echo "$before") <(titled) | head -n 1)
check "one field of four: a message box" [ -n "$box" ]
[ -z "$box" ] || { xdotool key Return; sleep 1; }
check "one field of four: no settings file written" [ ! -e "$settings" ]
fill 407 177 'Page "P" \ test'
fill 407 207 "z@page.test"
fill 407 236 "+7 (812) 000-00-00"
fill 407 266 'Shop "S" \ name'
install_button
for _ in $(seq 1 300); do
    [ -s "$settings" ] && break
    sleep 0.1
done
sleep 2
check "the page's contacts and name written, escaped, with the template's prices" python3 - "$settings" "$template" <<'PY'
import sys, tomllib
got = tomllib.load(open(sys.argv[1], "rb"))
want = tomllib.load(open(sys.argv[2], "rb"))
want["contacts"] = {"site_base_url": "https://page.test", "site_display_name": 'Page "P" \\ test',
                    "order_mailbox": "z@page.test", "consult_phone": "+7 (812) 000-00-00",
                    "shop_name": 'Shop "S" \\ name'}
if got != want:
    print("got ", got["contacts"], "\nwant", want["contacts"])
    sys.exit(1)
PY
# The last page: closing it ends the installer.
xdotool key --window "$window" Return
for _ in $(seq 1 100); do
    kill -0 "$setup_pid" 2>/dev/null || break
    sleep 0.1
done
echo "wine_installer_page_test.sh: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
