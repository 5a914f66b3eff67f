#!/usr/bin/env bash
# Builds the Debian package of framecalc into build/package/:
# framecalc_<version>_<arch>.deb, checked by lintian. The package is the same
# for every shop: it installs the shop's settings file
# /etc/framecalc/shop.toml (a conffile) with placeholder contacts and the
# built-in prices, which the shop's administrator edits, and the price
# widget for the shop's site under /usr/share/framecalc/web.
#
#   scripts/package.sh [--screenshot-url URL]
#
# --screenshot-url names where the picture of the window is published: the
# package's AppStream metainfo lists it for software centres, and the script
# leaves the picture, framecalc-screenshot.png, beside the package to be
# published there. Without it the metainfo lists no picture.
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

screenshot_url=""
while [ $# -gt 0 ]; do
    case $1 in
        --screenshot-url) screenshot_url=${2:?--screenshot-url needs an address}; shift 2 ;;
        -h | --help) usage ;;
        *) die "unknown argument $1 (see --help)" ;;
    esac
done
# It goes into a CMake string and an XML element as it stands.
case $screenshot_url in
    *[\<\>\&\"\\\$]*) die "--screenshot-url must not contain < > & \" \\ or \$" ;;
esac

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

# The project's settings as a CMake initial cache, FORCE so that a rebuild
# in the kept tree takes new values. The built-in contacts are the
# placeholders: a shop's own are in its settings file, and a tree that an
# earlier build configured with others forgets them.
cache=$out/package-settings.cmake
{
    echo "# Written by scripts/package.sh"
    for key in SITE_BASE_URL SITE_DISPLAY_NAME ORDER_MAILBOX CONSULT_PHONE SHOP_NAME; do
        echo "unset(FRAMECALC_$key CACHE)"
    done
    echo "set(FRAMECALC_SCREENSHOT_URL \"$screenshot_url\" CACHE STRING \"\" FORCE)"
} > "$cache"

# A copy of the working tree, kept between runs so that the build inside
# it (obj-*) is incremental; --delete also drops debhelper's stamps.
rsync -a --delete --exclude /build --exclude /.git --exclude '/obj-*' "$root/" "$src/"
# The libraries the price widget's module compiles in, made for Emscripten
# where the web preset looks for them, in the copy (kept between runs, as
# its build is): simdjson from Debian's source, fetched here so that the
# package's build itself needs no network.
# shellcheck source=scripts/lib/cross-deps.sh
. scripts/lib/cross-deps.sh
header_libraries "$src/build/wasm/deps"
simdjson_library "$src/build/wasm/deps" em++ emar
rm -f "$out"/framecalc_"$version"_*.deb "$out"/framecalc_"$version"_*.changes \
    "$out"/framecalc_"$version"_*.buildinfo
(
    cd "$src"
    FRAMECALC_PACKAGE_SETTINGS=$cache dpkg-buildpackage -b -us -uc -nc -j"${FRAMECALC_JOBS:-2}"
)
deb=$out/framecalc_${version}_${arch}.deb
[ -f "$deb" ] || die "dpkg-buildpackage left no $deb"

echo "package.sh: lintian"
lintian --fail-on error,warning --display-info "$deb"

# The picture of the window, from the program just built, to publish at
# the metainfo's address.
rm -f "$out/framecalc-screenshot.png"
if [ -n "$screenshot_url" ]; then
    bash packaging/window_picture.sh "$src"/obj-*/bin/framecalc "$out/framecalc-screenshot.png"
fi

echo "package.sh: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Version Depends Recommends
