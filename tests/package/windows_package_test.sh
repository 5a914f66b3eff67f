#!/usr/bin/env bash
# The Windows packages as a shop receives them, under Wine:
#   - the zip: LICENSE.txt and the notices, and the settings file beside
#     framecalc.exe; unpacked with nothing else on Wine's search path and
#     that file edited for the test shop: framecalc-quote.exe --version,
#     --settings and the worked quotes with the file's contacts, a changed
#     price, a refused file; then the window end to end
#     (tests/ui/e2e_wine_window_test.sh);
#   - the installer run silently with the shop's contacts and name as
#     options: the program folder with the notices and no settings file,
#     the settings file it writes under %ProgramData%, which the installed
#     programs quote with (the shop's name in their answers) and which the
#     zip's file beside its program wins over; a reinstall keeps an edited
#     file, new contacts replace it (the old one kept; without a name, the
#     template's commented shop_name line), some contacts without the
#     others or a name without them install nothing; the
#     Start-menu shortcut and the uninstaller registered with Windows; the
#     uninstaller removes all of it but the settings file; with no file at
#     all the programs run with the built-in settings;
#   - the installer's contacts page filled as a person fills it
#     (wine_installer_page_test.sh).
# Usage: windows_package_test.sh ZIP SETUP.exe SHOP.conf
# SHOP.conf holds the test shop's contacts and name as "key = value" lines.
# Needs the Windows build of scripts/test-windows.sh (its shell probe and
# its Linux framecalc-quote) and the packages of
# scripts/packages/windows.txt.
set -euo pipefail
zip=$(realpath "$1")
setup=$(realpath "$2")
shop_conf=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# The settings file the tested Windows build made from its rates.
template=$root/build/windows/cmake/packaging/shop.toml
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

# A settings file: the template with the contacts and rates given as
# KEY=VALUE arguments (contacts.KEY or prices.ROLE, set where the template
# has them, a commented line uncommented), as a shop edits it.
settings_file() { # OUT KEY=VALUE...
    python3 - "$template" "$@" <<'PY'
import json, re, sys
template, out, *changes = sys.argv[1:]
lines = open(template, encoding="utf-8").read().split("\n")
for change in changes:
    key, _, value = change.partition("=")
    table, _, name = key.rpartition(".")
    table = "[" + table + "]"
    # Texts as TOML strings (JSON's escapes are TOML's); numbers as given.
    text = value if table.startswith("[prices") else json.dumps(value, ensure_ascii=False)
    at = lines.index(table)
    for i in range(at + 1, len(lines)):
        if re.match(r"(#\s*)?" + re.escape(name) + r"\s*=", lines[i]):
            lines[i] = f"{name} = {text}"
            break
    else:
        sys.exit(f"no {key} in {template}")
open(out, "w", encoding="utf-8").write("\n".join(lines))
PY
}
contact_options=("contacts.site_base_url=$(setting site_base_url)"
    "contacts.site_display_name=$(setting site_display_name)"
    "contacts.order_mailbox=$(setting order_mailbox)" "contacts.consult_phone=$(setting consult_phone)"
    "contacts.shop_name=$(setting shop_name)")
# The four contacts and the name as the installer's options.
installer_options=("/SITE=$(setting site_base_url)" "/SITENAME=$(setting site_display_name)"
    "/MAILBOX=$(setting order_mailbox)" "/PHONE=$(setting consult_phone)" "/SHOPNAME=$(setting shop_name)")
# Windows' name of a file of the host.
# quote_wrapper OUT FOLDER: a program OUT that runs FOLDER's own
# framecalc-quote.exe under Wine from that folder, with its own DLLs only.
quote_wrapper() {
    cat >"$1" <<WRAP
#!/bin/sh
cd '$2' && WINEPATH= exec '$wine' ./framecalc-quote.exe "\$@"
WRAP
    chmod +x "$1"
}
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# A printed --settings line's KEY, as JSON.
settings_field() {
    python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1]).get(sys.argv[2]), ensure_ascii=False))' \
        "$2" "$1" 2>/dev/null || echo "not JSON: $2"
}
json_text() { python3 -c 'import json, sys; print(json.dumps(sys.argv[1], ensure_ascii=False))' "$1"; }

echo "== The zip, unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
folder=$work/framecalc-$version-win64
[ -f "$folder/framecalc.exe" ] || { echo "FAIL: no framecalc.exe in $zip"; exit 1; }
check "the zip carries the settings file beside framecalc.exe, the one the build made" \
    cmp "$template" "$folder/shop.toml"
check "the zip carries framecalc's licence beside framecalc.exe" cmp "$root/LICENSE" "$folder/LICENSE.txt"
for notice in LGPL-3.0.txt GPL-3.0.txt GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt winpthreads-copyright.txt \
    qt6-base-copyright.txt README.txt; do
    check "the zip carries notices/$notice" [ -s "$folder/notices/$notice" ]
done
check "the notices hold the LGPL's own text" \
    grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$folder/notices/LGPL-3.0.txt"
check "the notices hold the GCC Runtime Library Exception's text" \
    grep -q 'Grant of Additional Permission' "$folder/notices/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt"
check "the notices hold winpthreads' copyright and licence" \
    grep -q 'Files: mingw-w64-libraries/winpthreads/\*' "$folder/notices/winpthreads-copyright.txt"
qt_configuration=$("$root/scripts/build-qt-windows.sh" --print-configuration)
missing=$(while read -r line; do
    grep -qF -- "$line" "$folder/notices/README.txt" || echo "$line"
done <<<"$qt_configuration")
check "the notice names the Qt source package and every configure option it was built with${missing:+ (missing: $missing)}" \
    [ -z "$missing" ]

# The test shop's own file in place of the template's, as a shop edits it.
settings_file "$folder/shop.toml" "${contact_options[@]}"
beside=$(windows_path "$folder/shop.toml")
# The folder's own programs and DLLs only: no search path into the build.
quote=$work/framecalc-quote-unpacked
quote_wrapper "$quote" "$folder"
printed=$("$quote" --version | tr -d '\r') || printed="exit $?"
check "framecalc-quote.exe --version prints 'framecalc-quote $version' (got '$printed')" \
    [ "$printed" = "framecalc-quote $version" ]
settings_json=$("$quote" --settings | tr -d '\r') || settings_json="exit $?"
check "framecalc-quote.exe --settings prints the contacts of the file beside it, $beside" \
    python3 "$here/check_settings.py" "$shop_conf" "$settings_json" "$beside"
if python3 "$here/check_quotes.py" "$root/tests/data/quotes.txt" "$shop_conf" "$quote" \
    >"$work/quotes.log" 2>&1; then
    check "the worked quotes and one quote per tab ($(tail -n 1 "$work/quotes.log"))" true
else
    grep FAIL "$work/quotes.log" | head -20
    check "the worked quotes and one quote per tab" false
fi

# A changed price in the file beside the program: the quotes are those of
# the Linux build reading the same file, and not the built-in ones.
linux_quote=$build/linux-quote/bin/framecalc-quote
request='{"tab":"frame","WidthText":"500","HeightText":"700","QuantityText":"3"}'
settings_file "$work/changed.toml" "${contact_options[@]}" prices.markup=1.4 prices.frame.plasticMouldingPerMetre=125
cp "$work/changed.toml" "$folder/shop.toml"
got=$("$quote" --jsonl <<<"$request" | tr -d '\r') || got="exit $?"
want=$("$linux_quote" --shop "$work/changed.toml" --jsonl <<<"$request")
check "a price changed in the file beside the program changes its quote as the Linux build's" \
    [ "$got" = "$want" ]
settings_file "$work/plain.toml" "${contact_options[@]}"
plain=$("$linux_quote" --shop "$work/plain.toml" --jsonl <<<"$request")
check "the changed prices are not the built-in ones" [ "$got" != "$plain" ]

# A file with a fault beside the program: it refuses to quote.
settings_file "$folder/shop.toml" "${contact_options[@]}" prices.markup=-1
status=0
"$quote" --jsonl <<<"$request" >"$work/refused.out" 2>"$work/refused.err" || status=$?
line=$(grep -n '^markup = ' "$folder/shop.toml" | cut -d: -f1)
check "a refused file beside the program: exit status 4 (got $status)" [ "$status" = 4 ]
check "a refused file beside the program: the message names the file, the line and the key" \
    grep -qF "framecalc-quote: shop settings: $beside:$line: prices.markup: " "$work/refused.err"
check "a refused file beside the program: no quote" [ ! -s "$work/refused.out" ]
settings_file "$folder/shop.toml" "${contact_options[@]}"

echo "== The window of the unpacked folder, on a virtual display"
if WINE=$wine bash "$root/tests/ui/e2e_wine_window_test.sh" "$folder" \
    "$build/cmake/bin/framecalc_shell_probe.exe" "$quote" "$(setting order_mailbox)" \
    "$work/e2e"; then
    check "the window end to end" true
else
    check "the window end to end" false
fi

echo "== The installer, silently, with the shop's contacts and name"
program_files=$WINEPREFIX/drive_c/Program\ Files/framecalc
program_data=$WINEPREFIX/drive_c/ProgramData/framecalc
installed=$program_data/shop.toml
shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/framecalc.lnk
rm -rf "$program_data"
run_installer() { # LOG OPTIONS...: the installer's exit status
    local log=$1 status=0
    shift
    wineserver -k >/dev/null 2>&1 || true
    "$wine" "$setup" /S "$@" >"$log" 2>&1 || status=$?
    wineserver -w >/dev/null 2>&1 || true
    echo "$status"
}
t=$SECONDS
status=$(run_installer "$work/setup.log" "${installer_options[@]}")
echo "installed in $((SECONDS - t)) s"
check "the installer exits 0 (got $status)" [ "$status" = 0 ]
check "the program folder is installed" [ -f "$program_files/framecalc.exe" ]
check "the installed folder is the zip's, with its notices, without the settings file" \
    diff -r -x uninstall.exe -x shop.toml "$folder" "$program_files"
check "no settings file beside the installed program" [ ! -e "$program_files/shop.toml" ]
# The file the installer wrote: the contacts given, every price of the
# template.
compare_settings() { # FILE TEMPLATE KEY=VALUE...: the file reads as the template with those contacts
    python3 - "$@" <<'PY'
import sys, tomllib
path, template, *contacts = sys.argv[1:]
got = tomllib.load(open(path, "rb"))
want = tomllib.load(open(template, "rb"))
for contact in contacts:
    key, _, value = contact.partition("=")
    want["contacts"][key.partition(".")[2]] = value
if got != want:
    print("got ", got, "\nwant", want)
    sys.exit(1)
PY
}
check "the installer writes %ProgramData%\\framecalc\\shop.toml with the contacts and name given and the template's prices" \
    compare_settings "$installed" "$template" "${contact_options[@]}"
# The name in place of the template's commented line, below its note.
name_note=$(sed -n '/^consult_phone *=/,/^# shop_name = /p' "$template" | sed '1d;$d')
holds() { python3 -c 'import sys; sys.exit(sys.argv[2] not in open(sys.argv[1], encoding="utf-8").read())' "$@"; }
check "the written file keeps the template's note on shop_name above the name" \
    holds "$installed" "$name_note"$'\n'"shop_name = \"$(setting shop_name)\""$'\n'
check "the written file has no commented shop_name line beside the name" \
    bash -c "! grep -q '^# *shop_name' \"\$1\"" - "$installed"
installed_quote=$work/framecalc-quote-installed
quote_wrapper "$installed_quote" "$program_files"
settings_json=$("$installed_quote" --settings | tr -d '\r') || settings_json="exit $?"
check "the installed framecalc-quote.exe --settings prints the contacts of C:\\ProgramData\\framecalc\\shop.toml" \
    python3 "$here/check_settings.py" "$shop_conf" "$settings_json" 'C:\ProgramData\framecalc\shop.toml'
if python3 "$here/check_quotes.py" "$root/tests/data/quotes.txt" "$shop_conf" "$installed_quote" \
    >"$work/installed-quotes.log" 2>&1; then
    check "the installed program quotes with the contacts ($(tail -n 1 "$work/installed-quotes.log"))" true
else
    grep FAIL "$work/installed-quotes.log" | head -20
    check "the installed program quotes with the contacts" false
fi
answer=$("$installed_quote" --jsonl <<<"$request" | tr -d '\r') || answer="exit $?"
check "the installed program's answer text names the shop before its site" \
    grep -qF "$(setting shop_name) - $(setting site_display_name)" <<<"$(jq -r .DescriptionText <<<"$answer")"
printed=$(settings_field File "$("$quote" --settings | tr -d '\r')")
check "the zip's file beside its program wins over the installed one (File $printed)" \
    [ "$printed" = "$(json_text "$beside")" ]
mv "$folder/shop.toml" "$work/beside.toml"
printed=$(settings_field File "$("$quote" --settings | tr -d '\r')")
check "without a file beside it the zip's program reads the installed one (File $printed)" \
    [ "$printed" = "$(json_text 'C:\ProgramData\framecalc\shop.toml')" ]

echo "== Installing again"
# An administrator's edit survives a reinstall without contacts.
settings_file "$work/edited.toml" "${contact_options[@]}" prices.markup=1.5
cp "$work/edited.toml" "$installed"
status=$(run_installer "$work/setup-again.log")
check "a reinstall without contacts exits 0 (got $status)" [ "$status" = 0 ]
check "a reinstall without contacts keeps the edited settings file as it is" cmp "$work/edited.toml" "$installed"
# Some contacts without the others, or a name without them: nothing is
# installed, the file stays.
for partial in "one contact of four|/PHONE=+7 (999) 000-11-22" "a name without the contacts|/SHOPNAME=Рамки"; do
    what=${partial%%|*}
    status=$(run_installer "$work/setup-some.log" "${partial#*|}")
    check "a silent install given $what exits 2 (got $status)" [ "$status" = 2 ]
    check "a silent install given $what leaves the settings file" cmp "$work/edited.toml" "$installed"
done
# New contacts, with the characters a TOML string escapes: a new file, the
# old one kept beside it.
odd_name='Багет "Юг" \ Рамки'
odd=("/SITE=https://рамки.test" '/SITENAME=Рамки "Север" \ рамки.test' "/MAILBOX=заказ@рамки.test"
    "/PHONE=+7 (812) 555-01-23" "/SHOPNAME=$odd_name")
status=$(run_installer "$work/setup-new.log" "${odd[@]}")
check "a reinstall with new contacts exits 0 (got $status)" [ "$status" = 0 ]
check "a reinstall with new contacts keeps the old file as shop.toml.bak" cmp "$work/edited.toml" "$installed.bak"
check "a reinstall with new contacts writes them, quotes and backslashes escaped, in UTF-8" \
    compare_settings "$installed" "$template" "contacts.site_base_url=https://рамки.test" \
    'contacts.site_display_name=Рамки "Север" \ рамки.test' "contacts.order_mailbox=заказ@рамки.test" \
    "contacts.consult_phone=+7 (812) 555-01-23" "contacts.shop_name=$odd_name"
printed=$("$installed_quote" --settings | tr -d '\r')
check "the installed program reads the new site name (got $(settings_field SiteDisplayName "$printed"))" \
    [ "$(settings_field SiteDisplayName "$printed")" = "$(json_text 'Рамки "Север" \ рамки.test')" ]
check "the installed program reads the new shop name (got $(settings_field ShopName "$printed"))" \
    [ "$(settings_field ShopName "$printed")" = "$(json_text "$odd_name")" ]
# The contacts without a name: the template's note and commented line, so
# the built-in name.
status=$(run_installer "$work/setup-unnamed.log" "${installer_options[@]:0:4}")
check "a reinstall with contacts and no name exits 0 (got $status)" [ "$status" = 0 ]
check "a reinstall with contacts and no name writes them and no shop_name" \
    compare_settings "$installed" "$template" "${contact_options[@]:0:4}"
check "a reinstall with contacts and no name keeps the template's commented shop_name line, with its note" \
    holds "$installed" "$name_note"$'\n'"$(grep '^# shop_name = ' "$template")"$'\n'
printed=$(settings_field ShopName "$("$installed_quote" --settings | tr -d '\r')")
check "the installed program without a name has the built-in one (got $printed)" \
    [ "$printed" = "$(json_text "$(PYTHONPATH=$here python3 -c 'import check_quotes; print(check_quotes.built_in_shop_name())')")" ]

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

cp "$installed" "$work/before-uninstall.toml"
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
check "the uninstaller leaves the settings file" cmp "$work/before-uninstall.toml" "$installed"

echo "== No settings file at all"
rm -rf "$program_data"
got=$("$quote" --settings | tr -d '\r') || got="exit $?"
want=$("$linux_quote" --settings)
check "with no file beside it nor under %ProgramData% the zip's program has the built-in settings" \
    [ "$got" = "$want" ]
check "the built-in settings name no file" [ "$(settings_field File "$got")" = null ]

echo "== The installer's contacts page, on a virtual display"
if WINE=$wine bash "$here/wine_installer_page_test.sh" "$setup" "$template" "$work/page"; then
    check "the installer's contacts page" true
else
    check "the installer's contacts page" false
fi
"$wine" "$program_files/uninstall.exe" /S >>"$work/uninstall.log" 2>&1 || true
wineserver -w
rm -rf "$program_data"

echo "windows_package_test.sh: $passes passed, $failures failed in $((SECONDS - started)) s"
[ "$failures" -eq 0 ]
