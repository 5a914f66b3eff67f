#!/usr/bin/env bash
# Cross-compiles the quote engine, the outside actions and their tests for
# 64-bit Windows with MinGW-w64 and runs the tests under Wine.
# Usage: scripts/test-windows.sh [BUILD_DIR]   (default: build-windows)
# Needs the packages of scripts/packages/windows.txt. Exits non-zero on any
# failure; prints the test counts.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
jobs=${FRAMECALC_JOBS:-2}
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
mkdir -p "$build"

# Wine in a prefix of its own, quiet and without any display.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
cat > "$build/wine-run.sh" <<WRAP
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
unset DISPLAY WAYLAND_DISPLAY
exec '$wine' "\$@"
WRAP
chmod +x "$build/wine-run.sh"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== Preparing the Wine prefix"
    "$wine" wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot failed" >&2; exit 1; }
fi
# One server for the whole run instead of one per program started.
wineserver -p
# Wine's own services start with the first program and live as long as the
# server: start them here, away from the pipes of the programs run later.
"$wine" wineboot >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# Boost is header-only here: the cross compiler sees its headers and
# nothing else of the host's /usr/include.
mkdir -p "$build/boost-include"
ln -sfn /usr/include/boost "$build/boost-include/boost"

echo "== GoogleTest for MinGW"
gtest_prefix=$build/googletest-install
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=OFF >/dev/null
    cmake --build "$build/googletest" -j "$jobs"
    cmake --install "$build/googletest" >/dev/null
fi

# A small top-level project of just the parts that build for Windows.
project=$build/project
mkdir -p "$project"
cat > "$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(framecalc_windows LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY \${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY \${CMAKE_BINARY_DIR}/lib)
# The parts below take their include root from here.
set(PROJECT_SOURCE_DIR "$root")
set(FRAMECALC_EXTENDED "auto" CACHE STRING "")
include("$root/cmake/FramecalcOptions.cmake")
include("$root/cmake/ShopSettings.cmake")
add_subdirectory("$root/quote" quote)
add_subdirectory("$root/actions" actions)
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
add_subdirectory("$root/tests/engine" tests/engine)
add_subdirectory("$root/tests/actions" tests/actions)
CMAKE

echo "== Configuring"
cmake -S "$project" -B "$build/cmake" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$build/wine-run.sh" \
    -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
    -DBoost_NO_BOOST_CMAKE=ON -DBoost_INCLUDE_DIR="$build/boost-include" >/dev/null

echo "== Building"
cmake --build "$build/cmake" -j "$jobs"

echo "== Testing under Wine"
# Each test program once with all its tests (one Wine start per test case
# would take minutes): the programs are those registered with CTest.
mapfile -t programs < <(cd "$build/cmake" && ctest --show-only=json-v1 |
    jq -r '.tests[].command[1]' | sort -u)
[ ${#programs[@]} -gt 0 ] || { echo "no test programs registered" >&2; exit 1; }
passed=0
failed=0
skipped=0
status=0
for program in "${programs[@]}"; do
    echo "-- $(basename "$program")"
    log=$build/$(basename "$program" .exe).log
    if ! (cd "$build/cmake" && "$build/wine-run.sh" "$program" --gtest_brief=1) >"$log" 2>&1; then
        status=1
    fi
    sed -i 's/\r$//' "$log"  # Wine's console ends lines with CR LF
    grep -E '^\[  (PASSED|FAILED) |Failure|^\[  FAILED  \]|Expected|Which is|actual' "$log" | head -40 || true
    ran=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$log" | tail -1)
    p=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$log" | tail -1)
    if [ -z "$ran" ]; then
        echo "$(basename "$program") did not finish" >&2
        tail -20 "$log" >&2
        status=1
        failed=$((failed + 1))
        continue
    fi
    k=$(sed -nE 's/^\[  SKIPPED \] ([0-9]+) tests?[.,].*/\1/p' "$log" | tail -1)
    passed=$((passed + ${p:-0}))
    skipped=$((skipped + ${k:-0}))
    failed=$((failed + ran - ${p:-0} - ${k:-0}))
done
echo "windows: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] || status=1
exit $status
