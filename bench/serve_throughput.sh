#!/usr/bin/env bash
# framecalc-quote --serve: quotes per second over kept-alive connections,
# measured with wrk, beside framecalc-quote --jsonl on the same requests
# (bench/jsonl_throughput.sh makes the request file and times --jsonl).
# The service and wrk share the machine's cores, as on a one-box web site.
# Usage: bench/serve_throughput.sh [BUILD_DIR] [LINES]
# Environment: SECONDS_PER_RUN (10), CONNECTIONS (64), WRK_THREADS (1),
# SERVE_THREADS (0: one per core), BATCH (100: lines per POST /quotes).
set -euo pipefail
command -v wrk > /dev/null || { echo "serve_throughput.sh: needs wrk (apt-get install wrk)" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib/serve.sh
. "$here/lib/serve.sh"
build=${1:-$here/../build/dev}
lines=${2:-100000}
RUNS=${RUNS:-3} "$here/jsonl_throughput.sh" "$build" "$lines"
input="$build/bench/requests-$lines.jsonl"

log="$build/bench/serve.log"
service=
trap 'kill "$service" 2> /dev/null || true' EXIT
serve_start "$log" "$build/bin/framecalc-quote" --threads "${SERVE_THREADS:-0}"
echo "service: $(head -1 "$log")"

run() {  # batch: lines per request
    echo
    echo "== POST $([ "$1" = 1 ] && echo /quote, one request || echo "/quotes, $1 lines") per HTTP request"
    FRAMECALC_REQUESTS=$input FRAMECALC_BATCH=$1 wrk --latency -t "${WRK_THREADS:-1}" \
        -c "${CONNECTIONS:-64}" -d "${SECONDS_PER_RUN:-10}s" -s "$here/serve_requests.lua" "$url" |
        tee "$build/bench/serve-$1.txt"
    awk -v batch="$1" '/^Requests\/sec:/ { printf "quotes/s: %.0f\n", $2 * batch }' \
        "$build/bench/serve-$1.txt"
}
run 1
run "${BATCH:-100}"

kill -TERM "$service"
wait "$service"
trap - EXIT
