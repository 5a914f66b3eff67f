# framecalc's version, read from where it is set: project(VERSION) in the
# top CMakeLists.txt (debian/changelog must name the same). Source it, then
# call framecalc_version.
framecalc_version() {
    local top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    sed -n 's/^project(framecalc VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt"
}
