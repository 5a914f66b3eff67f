#!/usr/bin/env bash
# framecalc-quote --serve while a few clients send large bodies of junk to
# POST /quote: requests per second of the others, measured with wrk over
# kept-alive connections, without and with the junk clients in the same
# service, and their ratio; then the service's processor time per MiB of
# junk read and refused, from /proc, beside a reference in the same run:
# the same service's time per request of the others.
# Usage: bench/serve_junk.sh [BUILD_DIR | FRAMECALC_QUOTE...]
#   several executables: each measured in turn, RUNS times over, alternating.
# The service is pinned to SERVE_CORES and the clients to CLIENT_CORES, so
# that the service and not wrk sets the pace.
# Environment: SECONDS_PER_RUN (10), CONNECTIONS (64), JUNK_CLIENTS (4),
# JUNK_BYTES (1048576), SERVE_THREADS (2), SERVE_CORES (0,1), CLIENT_CORES
# (2-5), RUNS (2).
set -euo pipefail
command -v wrk > /dev/null || { echo "serve_junk.sh: needs wrk (apt-get install wrk)" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib/serve.sh
. "$here/lib/serve.sh"
exes=()
if [ $# -eq 0 ] || [ -d "$1" ]; then
    exes=("${1:-$here/../build/dev}/bin/framecalc-quote")
else
    exes=("$@")
fi
junk=${JUNK_BYTES:-1048576}
work=$(mktemp -d)
service=
cleanup() {
    [ -z "$service" ] || kill "$service" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

serve_requests "$work/requests.jsonl"

start() {  # executable
    serve_start "$work/serve.log" taskset -c "${SERVE_CORES:-0,1}" "$1" --threads "${SERVE_THREADS:-2}"
}

stop() {
    kill -TERM "$service"
    wait "$service" || true
    service=
}

cpu() {  # the service's processor seconds so far
    awk -v tick="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / tick }' "/proc/$service/stat"
}

client() {
    taskset -c "${CLIENT_CORES:-2-5}" "$@"
}

others() {  # requests/s of the 64 clients
    FRAMECALC_REQUESTS=$work/requests.jsonl FRAMECALC_BATCH=1 client wrk -t 2 -c "${CONNECTIONS:-64}" \
        -d "${SECONDS_PER_RUN:-10}s" -s "$here/serve_requests.lua" "$url" > "$work/wrk.txt"
    awk '/^Requests\/sec:/ { print $2 }' "$work/wrk.txt"
}

measure() {  # executable
    start "$1"
    local alone with ratio
    alone=$(others)
    FRAMECALC_JUNK_BYTES=$junk client wrk -t 1 -c "${JUNK_CLIENTS:-4}" -d "$((${SECONDS_PER_RUN:-10} + 4))s" \
        -s "$here/serve_junk.lua" "$url" > "$work/junk.txt" &
    local junker=$!
    sleep 1
    with=$(others)
    wait "$junker"
    ratio=$(awk -v a="$alone" -v w="$with" 'BEGIN { printf "%.2f", w / a }')

    # One client, one body after another: the service's processor time per
    # MiB, beside its time per request of the others (one client as well).
    local used per_mib per_request
    used=$(cpu)
    FRAMECALC_JUNK_BYTES=$junk client wrk -t 1 -c 1 -d 5s -s "$here/serve_junk.lua" "$url" > "$work/one.txt"
    per_mib=$(awk -v before="$used" -v after="$(cpu)" -v bytes="$junk" \
        '/ requests in / { printf "%.3f", (after - before) * 1000 / ($1 * bytes / 1048576) }' "$work/one.txt")
    used=$(cpu)
    FRAMECALC_REQUESTS=$work/requests.jsonl FRAMECALC_BATCH=1 client wrk -t 1 -c 1 -d 5s \
        -s "$here/serve_requests.lua" "$url" > "$work/one.txt"
    per_request=$(awk -v before="$used" -v after="$(cpu)" \
        '/ requests in / { printf "%.1f", (after - before) * 1e6 / $1 }' "$work/one.txt")
    stop
    printf '%s\n  %.0f requests/s alone, %.0f with %s junk clients (%.0f MiB/s of junk): ratio %s\n' \
        "$1" "$alone" "$with" "${JUNK_CLIENTS:-4}" \
        "$(awk -v bytes="$junk" '/^Requests\/sec:/ { print $2 * bytes / 1048576 }' "$work/junk.txt")" "$ratio"
    printf '  %s ms of processor per MiB of junk; %s us per request of the others (%.0f requests a MiB)\n' \
        "$per_mib" "$per_request" "$(awk -v m="$per_mib" -v r="$per_request" 'BEGIN { print m * 1000 / r }')"
}

for _ in $(seq "${RUNS:-2}"); do
    for exe in "${exes[@]}"; do
        measure "$exe"
    done
done
