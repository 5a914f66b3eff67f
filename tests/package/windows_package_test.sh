#!/usr/bin/env bash
# The Windows packages as a shop receives them, under Wine:
#   - the zip unpacked with nothing else on Wine's search path:
#     framecalc-quote.exe --version, --settings and the worked quotes, then
#     the window end to end (tests/ui/e2e_wine_window_test.sh);
#   - the installer run silently: the program folder, the Start-menu
#     shortcut and the uninstaller registered with Windows; the installed
#     framecalc-quote.exe runs; the uninstaller removes all of it.
# Usage: windows_package_test.sh ZIP SETUP.exe SHOP.conf
# Needs the Windows build of scripts/test-windows.sh (its shell probe) and
# the packages of scripts/packages/windows.txt.
set -euo pipefail
zip=$(realpath "$1")
setup=$(realpath "$2")
shop_conf=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
jobs=${FRAMECALC_JOBS:-2}
started=$SECONDS

# shellcheck source=scripts/lib/windows-env.sh
. "$root/scripts/lib/windows-env.sh"
work=$build/package-test
rm -rf "$work"
mkdir -p "$work"

# shellcheck source=scripts/lib/checks.sh
. "$root/scripts/lib/checks.sh"
setting() { sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*\$/\1/p" "$shop_conf"; }
# shellcheck source=scripts/lib/version.sh
. "$root/scripts/lib/version.sh"
version=$(framecalc_version)
check "the zip is named for the version, framecalc-$version-win64.zip" \
    [ "$(basename "$zip")" = "framecalc-$version-win64.zip" ]

echo "== The zip, unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
folder=$work/framecalc-$version-win64
[ -f "$folder/framecalc.exe" ] || { echo "FAIL: no framecalc.exe in $zip"; exit 1; }
# The folder's own programs and DLLs only: no search path into the build.
quote=$work/framecalc-quote-unpacked
cat >"$quote" <<WRAP
#!/bin/sh
cd '$folder' && WINEPATH= exec '$wine' ./framecalc-quote.exe "\$@"
WRAP
chmod +x "$quote"
printed=$("$quote" --version | tr -d '\r') || printed="exit $?"
check "framecalc-quote.exe --version prints 'framecalc-quote $version' (got '$printed')" \
    [ "$printed" = "framecalc-quote $version" ]
settings_json=$("$quote" --settings | tr -d '\r') || settings_json="exit $?"
check "framecalc-quote.exe --settings prints the shop's contacts" \
    python3 "$here/check_settings.py" "$shop_conf" "$settings_json"
if python3 "$here/check_quotes.py" "$root/tests/data/quotes.txt" "$shop_conf" "$quote" \
    >"$work/quotes.log" 2>&1; then
    check "the worked quotes and one quote per tab ($(tail -n 1 "$work/quotes.log"))" true
else
    grep FAIL "$work/quotes.log" | head -20
    check "the worked quotes and one quote per tab" false
fi

echo "== The window of the unpacked folder, on a virtual display"
if WINE=$wine bash "$root/tests/ui/e2e_wine_window_test.sh" "$folder" \
    "$build/cmake/bin/framecalc_shell_probe.exe" "$quote" "$(setting order_mailbox)" \
    "$work/e2e"; then
    check "the window end to end" true
else
    check "the window end to end" false
fi

echo "== The installer, silently"
wineserver -k >/dev/null 2>&1 || true
"$wine" "$setup" /S >"$work/setup.log" 2>&1 || true
wineserver -w
program_files=$WINEPREFIX/drive_c/Program\ Files/framecalc
shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/framecalc.lnk
check "the program folder is installed" [ -f "$program_files/framecalc.exe" ]
check "the installed folder is the zip's" \
    diff -r -x uninstall.exe "$folder" "$program_files"
check "the Start-menu shortcut exists" [ -f "$shortcut" ]
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\framecalc'
registered=$("$wine" reg query "$key" /reg:64 2>/dev/null | tr -d '\r')
check "the uninstaller is registered with its version" \
    grep -Eq "DisplayVersion +REG_SZ +$version\$" <<<"$registered"
check "the uninstall command names the installed uninstaller" \
    grep -q 'UninstallString.*Program Files\\framecalc\\uninstall.exe' <<<"$registered"
printed=$(cd "$program_files" && WINEPATH= "$wine" ./framecalc-quote.exe --version | tr -d '\r') ||
    printed="exit $?"
check "the installed framecalc-quote.exe runs" [ "$printed" = "framecalc-quote $version" ]

"$wine" "$program_files/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || true
# The uninstaller runs on from a copy of itself; wait for it.
wineserver -w
for _ in $(seq 1 100); do
    [ -e "$program_files" ] || break
    sleep 0.1
done
check "the uninstaller removes the program folder" [ ! -e "$program_files" ]
check "the uninstaller removes the shortcut" [ ! -e "$shortcut" ]
check "the uninstaller removes its registration" \
    bash -c "! '$wine' reg query '$key' /reg:64 >/dev/null 2>&1"

echo "windows_package_test.sh: $passes passed, $failures failed in $((SECONDS - started)) s"
[ "$failures" -eq 0 ]
