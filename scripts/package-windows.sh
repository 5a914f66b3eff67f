#!/usr/bin/env bash
# Builds framecalc for 64-bit Windows and leaves in build/package/:
#   framecalc-<version>-win64.zip   the program folder: framecalc.exe,
#       framecalc-quote.exe, the Qt DLLs and plug-ins they load and the
#       MinGW runtime; it runs as unpacked, with nothing else installed;
#   framecalc-<version>-setup.exe   the same folder as an installer (NSIS):
#       Start-menu shortcut, uninstaller registered with Windows.
#
# One zip and one installer for every shop. The zip carries the settings
# file the build makes (packaging/shop_template.cpp) beside framecalc.exe
# (placeholder contacts, every rate at its built-in value): the shop edits
# it there. The installer puts
# no settings file beside the program (one there would win); it writes
# %ProgramData%\framecalc\shop.toml from its contacts page or from the
# options of a silent install (/SITE= /SITENAME= /MAILBOX= /PHONE=, and
# /SHOPNAME= for the shop's own name in the answers), and keeps an
# existing one unless contacts are given (packaging/windows/framecalc.nsi
# says how).
#
# Both carry LICENSE.txt (framecalc's own) and notices/: the licences of
# Qt, the GCC runtime and winpthreads, and which Qt was built from which
# source with which options.
# Usage: scripts/package-windows.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${FRAMECALC_JOBS:-2}

die() {
    echo "package-windows.sh: $*" >&2
    exit 2
}
usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}
case ${1:-} in
    "") ;;
    -h | --help) usage ;;
    *) die "unknown argument $1 (see --help)" ;;
esac

bash scripts/install-deps.sh windows

# Qt, the libraries and Wine, as for the tests.
# shellcheck source=scripts/lib/windows-env.sh
. "$root/scripts/lib/windows-env.sh"

# The programs the Windows tests built and ran (scripts/test-windows.sh,
# build/windows/cmake): the package holds the very programs that were
# tested, and a second, separate build is saved. Without that build, the
# same preset builds the two programs here.
tested=$build/cmake
if [ ! -f "$tested/CMakeCache.txt" ]; then
    mkdir -p "$tested"
    echo "== Configuring (preset windows)"
    cmake --preset windows >"$build/configure.log" || {
        cat "$build/configure.log" >&2
        exit 1
    }
fi
echo "== The programs (up to date with the sources)"
nice cmake --build "$tested" -j "$jobs" --target framecalc framecalc-quote framecalc-shop-toml
# The settings file that build made from the price list's rates.
template=$tested/packaging/shop.toml

# shellcheck source=scripts/lib/version.sh
. "$root/scripts/lib/version.sh"
version=$(framecalc_version)
out=$root/build/package
name=framecalc-$version-win64
stage=$build/stage/$name
rm -rf "$stage"
mkdir -p "$stage" "$out"

echo "== The program folder"
objdump=x86_64-w64-mingw32-objdump
# Copies a program or DLL with every DLL it loads that this Qt or MinGW
# provides (the system's own DLLs are left to Windows), stripped.
declare -A copied=()
deploy() { # FILE DEST_DIR
    local file=$1 dest=$2 dll
    cp "$file" "$dest/"
    x86_64-w64-mingw32-strip --strip-unneeded "$dest/$(basename "$file")"
    for dll in $("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
        [ -z "${copied[${dll,,}]:-}" ] || continue
        if [ -f "$qt/bin/$dll" ]; then
            copied[${dll,,}]=1
            deploy "$qt/bin/$dll" "$stage"
        fi
    done
}
deploy "$tested/bin/framecalc.exe" "$stage"
deploy "$tested/bin/framecalc-quote.exe" "$stage"
# The plug-ins Qt loads from beside the program: the Windows platform and
# the native style.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    [ -f "$qt/plugins/$plugin" ] || die "Qt has no plug-in $plugin"
    mkdir -p "$stage/$(dirname "$plugin")"
    deploy "$qt/plugins/$plugin" "$stage/$(dirname "$plugin")"
done
for needed in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libwinpthread-1.dll; do
    [ -f "$stage/$needed" ] || die "$needed was not deployed"
done

echo "== The licences and notices"
# Texts from Debian's own files on this machine, never from the network.
cp LICENSE "$stage/LICENSE.txt"
notices=$stage/notices
mkdir -p "$notices"
cp /usr/share/common-licenses/LGPL-3 "$notices/LGPL-3.0.txt"
cp /usr/share/common-licenses/GPL-3 "$notices/GPL-3.0.txt"
cp /usr/share/doc/qt6-base-dev/copyright "$notices/qt6-base-copyright.txt"
python3 - /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright \
    /usr/share/doc/mingw-w64-x86-64-dev/copyright "$notices" <<'PY'
import os, re, sys
gcc, mingw, notices = sys.argv[1:]
# The exception's own text, as GCC's copyright file quotes it whole.
text = open(gcc, encoding="utf-8").read()
start = text.index("GCC RUNTIME LIBRARY EXCEPTION")
end = text.index("2. No Weakening of GCC Copyleft.", start)
end = text.index("\n\n\n", end)
open(os.path.join(notices, "GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt"), "w", encoding="utf-8").write(
    text[start:end].rstrip() + "\n")
# winpthreads' paragraphs of mingw-w64's copyright file (its tests are not
# in the DLL) and the licence texts they name.
paragraphs = re.split(r"\n\s*\n", open(mingw, encoding="utf-8").read())
def field(p, name):
    m = re.search(r"^%s:\s*(.*)$" % name, p, re.M)
    return m.group(1).strip() if m else None
chosen = [p for p in paragraphs if (field(p, "Files") or "").startswith("mingw-w64-libraries/winpthreads/")
          and "tests_pthread" not in field(p, "Files")]
named = {field(p, "License") for p in chosen}
texts = [p for p in paragraphs if field(p, "Files") is None and field(p, "License") in named
         and "\n" in p.strip()]
if not chosen or not texts:
    sys.exit("no winpthreads paragraphs in " + mingw)
open(os.path.join(notices, "winpthreads-copyright.txt"), "w", encoding="utf-8").write(
    "\n\n".join(p.strip("\n") for p in chosen + texts) + "\n")
PY
qt_configuration=$("$root/scripts/build-qt-windows.sh" --print-configuration)
qt_source_version=$(sed -n 's/^Debian source package: qt6-base //p' <<<"$qt_configuration")
[ -n "$qt_source_version" ] || die "no Qt source version in: $qt_configuration"
cat >"$notices/README.txt" <<TXT
framecalc $version for Windows: what it carries and under which licences

framecalc.exe and framecalc-quote.exe: framecalc's own code, under the MIT
licence (LICENSE.txt beside them).

Qt 6 (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll,
styles\\qwindowsvistastyle.dll): The Qt Company Ltd and other contributors,
used under the GNU Lesser General Public License version 3 (LGPL-3.0.txt,
which builds on the GNU General Public License version 3, GPL-3.0.txt).
The DLLs are Qt's own and may be replaced by another build of the same Qt.
The third-party code compiled into them (zlib, PCRE2, HarfBuzz, FreeType,
libpng, libjpeg and others) is listed with its licences in Debian's
copyright file of that source, qt6-base-copyright.txt.
This Qt was built from Debian 12's source package qt6-base
$qt_source_version, exactly as Debian publishes it:
    apt-get source qt6-base=$qt_source_version
    (deb-src http://deb.debian.org/debian bookworm main)
with the following compiler and configure options:
    ${qt_configuration//$'\n'/$'\n'    }
The recipe is scripts/build-qt-windows.sh in framecalc's source.

The GCC runtime (libgcc_s_seh-1.dll, libstdc++-6.dll): Free Software
Foundation, under the GNU General Public License version 3 (GPL-3.0.txt)
with the GCC Runtime Library Exception version 3.1
(GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt).

winpthreads (libwinpthread-1.dll): the mingw-w64 project and others, under
the licences of winpthreads-copyright.txt (from Debian's mingw-w64
package).
TXT

echo "== $name.zip"
rm -f "$out/$name.zip"
# The program folder and, beside framecalc.exe, the settings file the shop
# edits.
python3 - "$build/stage" "$name" "$out/$name.zip" "$template" <<'PY'
import os, sys, zipfile
base, name, target, settings = sys.argv[1:]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, _, files in sorted(os.walk(os.path.join(base, name))):
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, base))
    z.write(settings, name + "/shop.toml")
PY

echo "== framecalc-$version-setup.exe"
size_kb=$(du -sk "$stage" | cut -f1)
# The settings file the installer writes: the template's opening comments,
# then the contacts it is given, then the template's tables after the
# contacts (the offer's terms, the prices), as the template has them.
settings=$build/settings
rm -rf "$settings" && mkdir -p "$settings"
if ! grep -q '^\[contacts\]$' "$template" || ! grep -q '^\[prices\]$' "$template"; then
    die "$template has no [contacts] or no [prices] line"
fi
sed '/^\[contacts\]$/,$d' "$template" >"$settings/head.toml"
sed '1,/^\[contacts\]$/d' "$template" | sed -n '/^\[/,$p' >"$settings/prices.toml"
# The template's commented shop_name line and the comment lines just above
# it: the installer writes the note, then the shop's name or that line.
sed -n '/^\[contacts\]$/,/^\[prices\]$/p' "$template" |
    sed -n '/^consult_phone *=/,/^# shop_name = /p' | sed '1d' >"$settings/name.toml"
grep -q '^# shop_name = ' "$settings/name.toml" ||
    die "$template has no '# shop_name = ' line after consult_phone in [contacts]"
sed '$d' "$settings/name.toml" >"$settings/name-note.toml"
tail -n 1 "$settings/name.toml" >"$settings/name-unset.toml"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$tested/app/framecalc.ico" \
    -DOUTFILE="$out/framecalc-$version-setup.exe" -DSIZE_KB="$size_kb" \
    -DSETTINGS_TEMPLATE="$template" -DSETTINGS_HEAD="$settings/head.toml" \
    -DSETTINGS_PRICES="$settings/prices.toml" -DSETTINGS_NAME_NOTE="$settings/name-note.toml" \
    -DSETTINGS_NAME_UNSET="$settings/name-unset.toml" packaging/windows/framecalc.nsi
echo "program folder $(du -sh "$stage" | cut -f1), $(du -h "$out/$name.zip" | cut -f1) zipped," \
    "installer $(du -h "$out/framecalc-$version-setup.exe" | cut -f1)"
ls -l "$out/$name.zip" "$out/framecalc-$version-setup.exe"
