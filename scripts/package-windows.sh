#!/usr/bin/env bash
# Builds framecalc for 64-bit Windows and leaves in build/package/:
#   framecalc-<version>-win64.zip   the program folder: framecalc.exe,
#       framecalc-quote.exe, the Qt DLLs and plug-ins they load and the
#       MinGW runtime; it runs as unpacked, with nothing else installed;
#   framecalc-<version>-setup.exe   the same folder as an installer (NSIS):
#       Start-menu shortcut, uninstaller registered with Windows.
#
# The shop's contacts are built in, as for the Debian package:
#   scripts/package-windows.sh --settings shop.conf
#   scripts/package-windows.sh --demonstration   (the placeholder contacts)
# The settings file holds "key = value" lines (# starts a comment):
# site_base_url, site_display_name, order_mailbox, consult_phone. A file
# with a placeholder or the template's values is refused.
# --check-settings reads and checks the contacts, prints them as "key =
# value" lines and builds nothing.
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

# shellcheck source=scripts/lib/shop-settings.sh
. "$root/scripts/lib/shop-settings.sh"
settings_file=""
demonstration=0
check_only=0
while [ $# -gt 0 ]; do
    case $1 in
        --settings) settings_file=${2:?--settings needs a file}; shift 2 ;;
        --demonstration) demonstration=1; shift ;;
        --check-settings) check_only=1; shift ;;
        -h | --help) usage ;;
        *) die "unknown argument $1 (see --help)" ;;
    esac
done
if [ -n "$settings_file" ]; then
    [ "$demonstration" = 0 ] || die "--demonstration takes no settings file"
    # The Debian package's screenshot address is read and means nothing here.
    shop_settings_read "$settings_file"
    shop_settings_check
elif [ "$demonstration" = 1 ]; then
    for key in "${shop_setting_keys[@]}"; do shop_setting[$key]=$(shop_settings_placeholder "$key"); done
else
    die "no shop contacts given: use --settings FILE, or --demonstration for the placeholders"
fi
if [ "$check_only" = 1 ]; then
    shop_settings_print
    exit 0
fi

bash scripts/install-deps.sh windows

# Qt, the libraries and Wine, as for the tests.
# shellcheck source=scripts/lib/windows-env.sh
. "$root/scripts/lib/windows-env.sh"

release=$build/release
mkdir -p "$release"
settings_cache=$build/shop-settings.cmake
{
    echo "# Written by scripts/package-windows.sh"
    for key in "${shop_setting_keys[@]}"; do
        if [ "$demonstration" = 1 ]; then
            echo "unset(FRAMECALC_${key^^} CACHE)"
        else
            echo "set(FRAMECALC_${key^^} $(shop_settings_cmake_quote "${shop_setting[$key]}") CACHE STRING \"\" FORCE)"
        fi
    done
} >"$settings_cache"

echo "== Building the programs (Release)"
cmake --preset windows -B "$release" -C "$settings_cache" -DCMAKE_BUILD_TYPE=Release -DFRAMECALC_WERROR=OFF \
    -DFRAMECALC_BUILD_TESTS=OFF >"$release/configure.log" || {
    cat "$release/configure.log" >&2
    exit 1
}
nice cmake --build "$release" -j "$jobs" --target framecalc framecalc-quote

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
deploy "$release/bin/framecalc.exe" "$stage"
deploy "$release/bin/framecalc-quote.exe" "$stage"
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

echo "== $name.zip"
rm -f "$out/$name.zip"
python3 - "$build/stage" "$name" "$out/$name.zip" <<'PY'
import os, sys, zipfile
base, name, target = sys.argv[1:]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, _, files in sorted(os.walk(os.path.join(base, name))):
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, base))
PY

echo "== framecalc-$version-setup.exe"
size_kb=$(du -sk "$stage" | cut -f1)
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$release/app/framecalc.ico" \
    -DOUTFILE="$out/framecalc-$version-setup.exe" -DSIZE_KB="$size_kb" \
    packaging/windows/framecalc.nsi
echo "program folder $(du -sh "$stage" | cut -f1), $(du -h "$out/$name.zip" | cut -f1) zipped," \
    "installer $(du -h "$out/framecalc-$version-setup.exe" | cut -f1)"
ls -l "$out/$name.zip" "$out/framecalc-$version-setup.exe"
