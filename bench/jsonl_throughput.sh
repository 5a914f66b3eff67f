#!/usr/bin/env bash
# framecalc-quote --jsonl against `jq -c .` (which only parses and prints) on
# one core, over one file of a million mixed requests of all three tabs,
# with some failed checks and some malformed lines among them.
# Usage: bench/jsonl_throughput.sh [BUILD_DIR] [LINES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/dev}
lines=${2:-1000000}
quote="$build/bin/framecalc-quote"
input="$build/bench/requests-$lines.jsonl"
mkdir -p "$build/bench"

if [ ! -s "$input" ]; then
    awk -v n="$lines" 'BEGIN {
        srand(20261217);
        split("Plastic Silver Gold", material); split("None Orgalit Plastic4", base);
        split("Flat Deep", kind); split("Tape Holders", mounting);
        split("A4 A3 A2", format); split("Portrait Landscape", orient);
        split("синяя зеленая красная оранжевая желтая прозрачная белая серая черная разноцветная", colour);
        for (i = 0; i < n; i++) {
            t = i % 3; r = rand();
            if (i % 97 == 0) { print "{\"tab\":\"frame\",\"WidthText\":300}"; continue }
            if (t == 0)
                printf "{\"tab\":\"frame\",\"WidthText\":\"%d\",\"HeightText\":\"%d\",\"QuantityText\":\"%d\",\"FrameMaterial\":\"%s\",\"FrameBase\":\"%s\",\"Steklo\":%s}\n",
                    int(r * 9999) + 1, int(rand() * 9999) + 1, int(rand() * 999), material[int(rand() * 3) + 1],
                    base[int(rand() * 3) + 1], rand() < 0.5 ? "true" : "false";
            else if (t == 1)
                printf "{\"tab\":\"pocket\",\"WidthText\":\"%d\",\"HeightText\":\"%d\",\"QuantityText\":\"%d\",\"PocketKind\":\"%s\",\"PocketMounting\":\"%s\"}\n",
                    int(r * 9999) + 1, int(rand() * 9999) + 1, int(rand() * 999), kind[int(rand() * 2) + 1],
                    mounting[int(rand() * 2) + 1];
            else
                printf "{\"tab\":\"torn\",\"FramesText\":\"%d\",\"QuantityText\":\"%d\",\"TornFormat\":\"%s\",\"TornOrientation\":\"%s\",\"ColourWord\":\"%s\"}\n",
                    int(r * 60), int(rand() * 999) + 1, format[int(rand() * 3) + 1], orient[int(rand() * 2) + 1],
                    colour[int(rand() * 10) + 1];
        }
    }' > "$input"
fi
echo "input: $input ($(wc -l < "$input") lines, $(du -h "$input" | cut -f1))"

# One core for both, as a batch job would get (FRAMECALC_BENCH_CORE,
# default 0). The malformed lines make framecalc-quote exit 1 by contract,
# hence the "|| true".
pin="taskset -c ${FRAMECALC_BENCH_CORE:-0}"
command -v taskset > /dev/null || pin=""
hyperfine --warmup 1 --runs "${RUNS:-5}" \
    --export-markdown "$build/bench/jsonl_throughput.md" --export-json "$build/bench/jsonl_throughput.json" \
    -n "framecalc-quote --jsonl" "$pin $quote --jsonl --decimal-separator , < $input > /dev/null || true" \
    -n "jq -c ." "$pin jq -c . < $input > /dev/null"
cat "$build/bench/jsonl_throughput.md"
