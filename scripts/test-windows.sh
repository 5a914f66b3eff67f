#!/usr/bin/env bash
# Builds the whole project for 64-bit Windows (the CMake preset "windows":
# MinGW-w64 and the Qt of scripts/build-qt-windows.sh) and runs its tests
# with CTest under Wine: the GoogleTest programs of the engine and the
# outside actions, the window's Qt Test programs on the offscreen platform,
# framecalc-quote.exe against the exact reference and against the Linux
# build's bytes.
# Usage: scripts/test-windows.sh   (builds into build/windows)
# Needs the packages of scripts/packages/windows.txt. Exits non-zero on any
# failure; prints the test counts.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${FRAMECALC_JOBS:-2}
started=$(date +%s)

# Qt for Windows, the libraries for MinGW, Wine and the wrapper it runs
# the programs through.
# shellcheck source=scripts/lib/windows-env.sh
. "$root/scripts/lib/windows-env.sh"

# The Linux build's framecalc-quote (native arithmetic where the host has
# it), whose bytes the Windows program's must equal.
linux=$build/linux-quote
results=$build/results
rm -rf "$results" && mkdir -p "$results"

echo "== Configuring (preset windows)"
(cd "$root" && cmake --preset windows -DFRAMECALC_HOST_QUOTE="$linux/bin/framecalc-quote" \
    >"$build/configure.log") || {
    cat "$build/configure.log" >&2
    exit 1
}

echo "== Building"
nice cmake --build "$build/cmake" -j "$jobs"
cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFRAMECALC_BUILD_UI=OFF \
    -DFRAMECALC_BUILD_TESTS=OFF -DFRAMECALC_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$linux" -j "$jobs" --target framecalc-quote >/dev/null

echo "== Testing under Wine"
# CTest runs each test program once with all its tests, through Wine (see
# cmake/TestPrograms.cmake). The programs' own reports land in
# build/windows/cmake/test-reports, CTest's JUnit in build/windows/results.
# Tests side by side share the one Wine server; those that change the
# registry's classes take turns (their RESOURCE_LOCK). Wine's services are
# already running (windows-env.sh), so none holds a test's output open.
status=0
ctest --test-dir "$build/cmake" -j "$jobs" --output-on-failure \
    --output-junit "$results/ctest.xml" || status=$?
[ -s "$results/ctest.xml" ] || { echo "CTest wrote no JUnit report" >&2; exit 1; }
counts=$(python3 - "$results/ctest.xml" <<'PY'
import sys
import xml.etree.ElementTree as ET
cases = list(ET.parse(sys.argv[1]).getroot().iter("testcase"))
failed = sum(c.find("failure") is not None or c.find("error") is not None for c in cases)
skipped = sum(c.find("failure") is None and c.find("skipped") is not None for c in cases)
print(len(cases) - failed - skipped, failed, skipped, len(cases))
PY
)
read -r passed failed skipped total <<<"$counts"
echo "windows: $passed passed, $failed failed, $skipped skipped of $total test programs and checks ($(($(date +%s) - started)) s)"
[ "$total" -gt 0 ] && [ "$failed" -eq 0 ] || status=1
exit $status
