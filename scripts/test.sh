#!/usr/bin/env bash
# Builds framecalc and runs every test and check: the code format, the
# engine and command-line tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows cross build with its tests and
# its zip and installer under Wine (Qt for Windows is built once per
# machine into ~/.cache/framecalc), a short
# fuzz run, the engine compiled to WebAssembly, the whole CTest suite of the
# dev build (engine, command line, window, outside actions, and the
# WebAssembly engine under Node and its price widget in headless Chromium),
# and last the Debian package: built by
# scripts/package.sh, then installed and run in a clean Debian 12 root
# with the test shop's settings file.
# Installs missing Debian packages first.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${FRAMECALC_JOBS:-$(nproc)}
# Each step's seconds of wall time and of processor time (user and system,
# of every process it waited for) go to build/test-steps.tsv when every step
# has passed (bench/report.sh shows them beside the aim for the whole
# command). The processor time is what tells a two-core machine's wall time
# from a run on a larger one.
steps=build/test-steps.tsv
mkdir -p build
: >"$steps.partial"
step_name="" step_started=0 step_cpu=0
# Sets cpu_now to the processor seconds of the finished children so far;
# `times` must run in this shell, not in a command substitution's, to see
# them.
children_cpu() {
    times >"$steps.times"
    cpu_now=$(awk 'END { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' \
        "$steps.times")
}
end_step() {
    [ -z "$step_name" ] || {
        children_cpu
        printf '%s\t%s\t%s\n' $(($(date +%s) - step_started)) $((cpu_now - step_cpu)) "$step_name" >>"$steps.partial"
    }
}
step() {
    end_step
    children_cpu
    step_name=$* step_started=$(date +%s) step_cpu=$cpu_now
    printf '\n==== %s\n' "$*"
}
# shellcheck source=scripts/lib/version.sh
. scripts/lib/version.sh
version=$(framecalc_version)

step "Debian packages"
scripts/install-deps.sh

step "Code format (clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

step "Engine and command line under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan > /dev/null
cmake --build --preset asan -j "$jobs" --target framecalc_engine_tests framecalc_differential_test \
    framecalc_cli_tests framecalc_protocol_tests framecalc_form_tests framecalc_forms_json framecalc-quote
# Sanitizers abort the process on any report, which fails its test.
FRAMECALC_DIFFERENTIAL_OPS=500000 ctest --preset asan -j "$jobs" -L 'engine|protocol|form|cli'

step "Qt for Windows (built once per machine and configuration, then cached)"
FRAMECALC_JOBS=$jobs scripts/build-qt-windows.sh

step "Windows build (MinGW-w64) under Wine"
FRAMECALC_JOBS=$jobs scripts/test-windows.sh

step "Windows packages: the zip and the installer, built, then run under Wine"
FRAMECALC_JOBS=$jobs scripts/package-windows.sh
tests/package/windows_package_test.sh "build/package/framecalc-$version-win64.zip" \
    "build/package/framecalc-$version-setup.exe" tests/data/shop.conf

step "Fuzzing the JSON Lines handler (${FRAMECALC_FUZZ_SECONDS:-30} s)"
scripts/fuzz.sh "${FRAMECALC_FUZZ_SECONDS:-30}"

step "The engine in WebAssembly (Emscripten) and the price widget"
FRAMECALC_JOBS=$jobs scripts/build-web.sh
scripts/lib/web-test-deps.sh
# The wire format and the module stand without the command line.
cmake -S . -B build/no-cli -G Ninja -DFRAMECALC_BUILD_CLI=OFF -DFRAMECALC_BUILD_UI=OFF \
    -DFRAMECALC_BUILD_BENCH=OFF -DFRAMECALC_OFFICE_MODULE=OFF -DFRAMECALC_WERROR=ON \
    -DFRAMECALC_WEB_DIR="$PWD/build/web" > /dev/null
cmake --build build/no-cli -j "$jobs" --target framecalc_protocol_tests framecalc_form_tests framecalc_forms_json
ctest --test-dir build/no-cli -j "$jobs" -L 'protocol|form|web' -E 'widget_in_chromium|reference_random'

step "All tests of the dev build"
cmake --preset dev -DFRAMECALC_WEB_DIR="$PWD/build/web" > /dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

step "Debian package: built, checked by lintian, installed and run in a clean Debian 12 root"
packaging/icons/render.sh --check
FRAMECALC_JOBS=$jobs scripts/package.sh
# The one package, with the test shop's settings file put in its place; the
# dev build above is the reference for its quotes.
tests/package/installed_test.sh "build/package/framecalc_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb" \
    tests/data/shop.toml build/dev/bin/framecalc-quote
end_step
mv "$steps.partial" "$steps"
rm -f "$steps.times"
