#!/usr/bin/env bash
# Builds the whole project for 64-bit Windows (the CMake preset "windows":
# MinGW-w64 and the Qt of scripts/build-qt-windows.sh) and runs its tests
# under Wine: the GoogleTest programs of the engine and the outside actions,
# and the window's Qt Test programs on the offscreen platform.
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

echo "== Configuring (preset windows)"
(cd "$root" && cmake --preset windows >"$build/configure.log") || {
    cat "$build/configure.log" >&2
    exit 1
}

echo "== Building"
nice cmake --build "$build/cmake" -j "$jobs"

echo "== Testing under Wine"
# Each test program once with all its tests (one Wine start per test case
# would take minutes): the programs are those registered with CTest to run
# through Wine; the window's (label ui) are Qt Test programs.
mapfile -t programs < <(cd "$build/cmake" && ctest --show-only=json-v1 | jq -r '
    .tests[] | select(.command[0] | endswith("wine-run.sh"))
    | [(if ([.properties[]? | select(.name == "LABELS") | .value[]] | index("ui"))
        then "qt" else "gtest" end), .command[1]] | @tsv' | sort -u)
[ ${#programs[@]} -gt 0 ] || { echo "no test programs registered" >&2; exit 1; }
results=$build/results
rm -rf "$results" && mkdir -p "$results"
passed=0
failed=0
skipped=0
status=0
run_gtest() {
    local program=$1 log=$2
    if ! (cd "$build/cmake" && "$deps/wine-run.sh" "$program" --gtest_brief=1) >"$log" 2>&1; then
        status=1
    fi
    sed -i 's/\r$//' "$log"  # Wine's console ends lines with CR LF
    grep -E '^\[  (PASSED|FAILED) |Failure|^\[  FAILED  \]|Expected|Which is|actual' "$log" | head -40 || true
    local ran p k
    ran=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$log" | tail -1)
    p=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$log" | tail -1)
    if [ -z "$ran" ]; then
        echo "$(basename "$program") did not finish" >&2
        tail -20 "$log" >&2
        status=1
        failed=$((failed + 1))
        return
    fi
    k=$(sed -nE 's/^\[  SKIPPED \] ([0-9]+) tests?[.,].*/\1/p' "$log" | tail -1)
    passed=$((passed + ${p:-0}))
    skipped=$((skipped + ${k:-0}))
    failed=$((failed + ran - ${p:-0} - ${k:-0}))
}
# A Qt Test program writes its results to files: its JUnit XML must report
# every test function the program lists, so that a program that ran nothing
# (a silent exit 0) fails.
run_qttest() {
    local program=$1 log=$2 name counts
    name=$(basename "$program" .exe)
    (cd "$results" && "$deps/wine-run.sh" "$program" -functions) >"$results/$name.functions" 2>&1 || true
    local rc=0
    (cd "$results" && "$deps/wine-run.sh" "$program" -o "$name.xml,junitxml" -o "$name.txt,txt") \
        >"$log" 2>&1 || rc=$?
    [ -f "$results/$name.txt" ] && cat "$results/$name.txt" >>"$log" && sed -i 's/\r$//' "$log"
    grep -E '^(FAIL!|XPASS|QWARN|QFATAL)|Loc: |^Totals' "$log" | head -40 || true
    if ! counts=$(python3 - "$results/$name.functions" "$results/$name.xml" <<'PY'
import sys
import xml.etree.ElementTree as ET
functions = [l.strip().removesuffix("()") for l in open(sys.argv[1], encoding="utf-8", errors="replace")
             if l.strip().endswith("()")]
if not functions:
    sys.exit("the program listed no test functions")
try:
    cases = ET.parse(sys.argv[2]).getroot().iter("testcase")
except (OSError, ET.ParseError) as e:
    sys.exit(f"no JUnit XML: {e}")
p = f = k = 0
names = []
for case in cases:
    names.append(case.get("name", ""))
    if case.find("failure") is not None or case.find("error") is not None:
        f += 1
    elif case.find("skipped") is not None:
        k += 1
    else:
        p += 1
missing = [fn for fn in functions if not any(n == fn or n.startswith(fn + "(") for n in names)]
if missing:
    sys.exit("not reported: " + ", ".join(missing))
print(p, f, k)
PY
    ); then
        echo "$name: $counts" >&2
        status=1
        failed=$((failed + 1))
        return
    fi
    read -r p f k <<<"$counts"
    passed=$((passed + p))
    failed=$((failed + f))
    skipped=$((skipped + k))
    if [ "$rc" -ne 0 ] || [ "$f" -ne 0 ]; then status=1; fi
}
for entry in "${programs[@]}"; do
    kind=${entry%%$'\t'*}
    program=${entry#*$'\t'}
    echo "-- $(basename "$program")"
    log=$results/$(basename "$program" .exe).log
    if [ "$kind" = qt ]; then run_qttest "$program" "$log"; else run_gtest "$program" "$log"; fi
done
echo "-- framecalc-quote.exe --jsonl: the exact reference, and the Linux build's bytes"
# The Windows program through Wine, as a program the reference can start.
cat >"$deps/framecalc-quote-wine" <<WRAP
#!/bin/sh
exec '$deps/wine-run.sh' '$build/cmake/bin/framecalc-quote.exe' "\$@"
WRAP
chmod +x "$deps/framecalc-quote-wine"
if python3 "$root/tests/reference/quote_reference.py" "$deps/framecalc-quote-wine" 20000 \
    >"$results/quote_reference.log" 2>&1; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi
tail -3 "$results/quote_reference.log"
# Random and spoilt requests through the Linux build (framecalc-quote alone,
# native arithmetic where the host has it) must give the very same bytes.
linux=$build/linux-quote
cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFRAMECALC_BUILD_UI=OFF \
    -DFRAMECALC_BUILD_TESTS=OFF -DFRAMECALC_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$linux" -j "$jobs" --target framecalc-quote >/dev/null
if python3 "$root/tests/reference/same_answers.py" "$linux/bin/framecalc-quote" \
    "$deps/framecalc-quote-wine" 20000 20261218 >"$results/same_answers.log" 2>&1; then
    echo "the same bytes on Windows and Linux: $(grep -c '^ok:' "$results/same_answers.log") runs of 40000 lines"
    passed=$((passed + 1))
else
    cat "$results/same_answers.log" >&2
    echo "framecalc-quote.exe answers differ from the Linux build's" >&2
    failed=$((failed + 1))
fi

echo "windows: $passed passed, $failed failed, $skipped skipped ($(($(date +%s) - started)) s)"
[ "$failed" -eq 0 ] || status=1
exit $status
