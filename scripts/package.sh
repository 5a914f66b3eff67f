#!/usr/bin/env bash
# Builds the Debian package of framecalc into build/package/:
# framecalc_<version>_<arch>.deb, checked by lintian, and
# framecalc-screenshot.png, the picture of the window that the package's
# AppStream metainfo names (publish it at that address).
#
# The shop's contacts are built into the programs. Give them in a settings
# file, by options, or both (options win):
#
#   scripts/package.sh --settings shop.conf
#   scripts/package.sh --site-base-url http://www.example-shop.ru \
#       --site-display-name www.example-shop.ru \
#       --order-mailbox zakaz@example-shop.ru --consult-phone "+7 (495) 123-45-67"
#
# The settings file holds "key = value" lines (# starts a comment):
# site_base_url, site_display_name, order_mailbox, consult_phone and,
# optionally, screenshot_url (default: <site_base_url>/framecalc/
# framecalc-screenshot.png). packaging/shop.conf.example is a template.
#
# A package with the placeholder contacts is built only with
# --demonstration; it says so in its metainfo and in
# framecalc-quote --settings. A settings file with a placeholder or the
# template's values is refused.
#
# --check-settings reads and checks the contacts, prints them as "key =
# value" lines and builds nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}
die() {
    echo "package.sh: $*" >&2
    exit 2
}

# shellcheck source=scripts/lib/shop-settings.sh
. scripts/lib/shop-settings.sh
settings_file=""
demonstration=0
check_only=0
while [ $# -gt 0 ]; do
    case $1 in
        --settings) settings_file=${2:?--settings needs a file}; shift 2 ;;
        --site-base-url) shop_setting[site_base_url]=${2?}; shift 2 ;;
        --site-display-name) shop_setting[site_display_name]=${2?}; shift 2 ;;
        --order-mailbox) shop_setting[order_mailbox]=${2?}; shift 2 ;;
        --consult-phone) shop_setting[consult_phone]=${2?}; shift 2 ;;
        --screenshot-url) shop_setting[screenshot_url]=${2?}; shift 2 ;;
        --demonstration) demonstration=1; shift ;;
        --check-settings) check_only=1; shift ;;
        -h | --help) usage ;;
        *) die "unknown argument $1 (see --help)" ;;
    esac
done

# Options given on the command line win over the file.
[ -z "$settings_file" ] || shop_settings_read "$settings_file"
given=0
for key in "${shop_setting_keys[@]}"; do
    [ -n "${shop_setting[$key]:-}" ] && given=$((given + 1))
done
if [ "$demonstration" = 1 ]; then
    [ "$given" = 0 ] || die "--demonstration builds with the placeholder contacts: give no contacts with it"
    for key in "${shop_setting_keys[@]}"; do shop_setting[$key]=$(shop_settings_placeholder "$key"); done
else
    if [ "$given" = 0 ]; then
        die "no shop contacts given. Give all four with --settings FILE or the options" \
            "(see --help), or ask for a demonstration package with --demonstration"
    fi
    shop_settings_check
fi
if [ "$check_only" = 1 ]; then
    shop_settings_print
    exit 0
fi

bash scripts/install-deps.sh core ui actions package

# shellcheck source=scripts/lib/version.sh
. scripts/lib/version.sh
version=$(framecalc_version)
changelog_version=$(framecalc_changelog_version)
[ "$version" = "$changelog_version" ] ||
    die "debian/changelog is at $changelog_version but the project at $version"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
out=$root/build/package
src=$out/framecalc-$version
mkdir -p "$src"

# The shop settings as a CMake initial cache. FORCE, so that a rebuild in
# the kept tree takes new values.
cache=$out/shop-settings.cmake
{
    echo "# Written by scripts/package.sh"
    for key in "${shop_setting_keys[@]}"; do
        echo "set(FRAMECALC_${key^^} $(shop_settings_cmake_quote "${shop_setting[$key]}") CACHE STRING \"\" FORCE)"
    done
    if [ -n "${shop_setting[screenshot_url]:-}" ]; then
        echo "set(FRAMECALC_SCREENSHOT_URL $(shop_settings_cmake_quote "${shop_setting[screenshot_url]}") CACHE STRING \"\" FORCE)"
    else
        echo "unset(FRAMECALC_SCREENSHOT_URL CACHE)"
    fi
} > "$cache"

# A copy of the working tree, kept between runs so that the build inside
# it (obj-*) is incremental; --delete also drops debhelper's stamps.
rsync -a --delete --exclude /build --exclude /.git --exclude '/obj-*' "$root/" "$src/"
rm -f "$out"/framecalc_"$version"_*.deb "$out"/framecalc_"$version"_*.changes \
    "$out"/framecalc_"$version"_*.buildinfo
(
    cd "$src"
    FRAMECALC_SHOP_SETTINGS=$cache dpkg-buildpackage -b -us -uc -nc -j"${FRAMECALC_JOBS:-2}"
)
deb=$out/framecalc_${version}_${arch}.deb
[ -f "$deb" ] || die "dpkg-buildpackage left no $deb"

echo "package.sh: lintian"
lintian --fail-on error,warning --display-info "$deb"

# The picture of the window, from the program just built.
bash packaging/window_picture.sh "$src"/obj-*/bin/framecalc "$out/framecalc-screenshot.png"

echo "package.sh: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Version Depends Recommends
