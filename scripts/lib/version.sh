# framecalc's version, read from where it is set: project(VERSION) in the
# top CMakeLists.txt (debian/changelog must name the same). Source it, then
# call framecalc_version; framecalc_changelog_version reads the changelog's
# latest entry, for the check that the two agree.
framecalc_version_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

framecalc_version() {
    local version
    version=$(sed -n 's/^project(framecalc VERSION \([0-9.]*\).*/\1/p' \
        "$framecalc_version_top/CMakeLists.txt")
    if [ -z "$version" ]; then
        echo "no project version in $framecalc_version_top/CMakeLists.txt" >&2
        return 1
    fi
    echo "$version"
}

framecalc_changelog_version() {
    dpkg-parsechangelog -l "$framecalc_version_top/debian/changelog" -S Version
}
