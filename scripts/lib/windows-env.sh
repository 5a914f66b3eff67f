# The Windows build's surroundings, for scripts/test-windows.sh and
# scripts/package-windows.sh: Qt for Windows (built once per machine by
# scripts/build-qt-windows.sh), the libraries of the tests and
# framecalc-quote for MinGW in build/windows/deps, and a Wine prefix with a
# wrapper, build/windows/deps/wine-run.sh, that CMake runs Windows programs
# through. Source it with $root and $jobs set. It sets $build, $deps, $qt,
# $toolchain and $wine, exports FRAMECALC_QT_WINDOWS for the CMake preset
# "windows" and starts a Wine server that stops when the caller exits
# (scripts/lib/cleanup.sh).
build=$root/build/windows
deps=$build/deps
mkdir -p "$build" "$deps"

# Qt for Windows, built once per machine and recipe.
"$root/scripts/build-qt-windows.sh"
qt=$("$root/scripts/build-qt-windows.sh" --print-prefix)
export FRAMECALC_QT_WINDOWS=$qt
toolchain=$qt/lib/cmake/framecalc-mingw-w64.cmake

# Wine in a prefix of its own, quiet and without any display.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
# The programs find the Qt and MinGW runtime DLLs on WINEPATH. Wine hands
# no QT_ variable to a program: WINEQT_ ones arrive without their WINE.
winepath_qt="Z:$(printf '%s' "$qt/bin" | tr / '\\')"
cat > "$deps/wine-run.sh" <<WRAP
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
export WINEPATH='$winepath_qt'
export WINEQT_QPA_PLATFORM="\${WINEQT_QPA_PLATFORM-offscreen}"
# Qt's offscreen platform on Windows reads fonts from a folder: Wine's own,
# where Tahoma is, the window's font on Windows.
if [ "\$WINEQT_QPA_PLATFORM" = offscreen ]; then
    export WINEQT_QPA_FONTDIR="\${WINEQT_QPA_FONTDIR-Z:\\usr\\share\\wine\\fonts}"
fi
unset DISPLAY WAYLAND_DISPLAY
exec '$wine' "\$@"
WRAP
chmod +x "$deps/wine-run.sh"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== Preparing the Wine prefix"
    "$wine" wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot failed" >&2; exit 1; }
fi
# One server for the whole run instead of one per program started, until
# the caller exits.
# shellcheck source=scripts/lib/cleanup.sh
. "$root/scripts/lib/cleanup.sh"
at_exit 'wineserver -k >/dev/null 2>&1'
wineserver -p
# Wine's own services start with the first program and live as long as the
# server: start them here, away from the pipes of the programs run later.
"$wine" wineboot >/dev/null 2>&1 </dev/null || true

# The libraries of the tests and framecalc-quote, for MinGW.
# shellcheck source=scripts/lib/cross-deps.sh
. "$root/scripts/lib/cross-deps.sh"
header_libraries "$deps"

echo "== GoogleTest for MinGW"
if [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$deps/googletest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >/dev/null
    nice cmake --build "$deps/googletest" -j "$jobs"
    cmake --install "$deps/googletest" >/dev/null
fi

echo "== simdjson for MinGW"
simdjson_library "$deps" x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-ar
