#!/usr/bin/env bash
# Builds the libFuzzer target of the JSON Lines handler with clang and runs
# it. Usage: scripts/fuzz.sh [SECONDS] (default 60). New inputs go to
# build/fuzz/corpus; the committed seeds stay untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus build/fuzz/artifacts
./build/fuzz/bin/framecalc_jsonl_fuzz -max_total_time="$seconds" -max_len=4096 \
    -dict=tests/fuzz/jsonl.dict -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 \
    build/fuzz/corpus tests/fuzz/corpus > build/fuzz/last-run.log 2>&1 || { tail -n 60 build/fuzz/last-run.log; exit 1; }
tail -n 8 build/fuzz/last-run.log
