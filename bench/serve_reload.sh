#!/usr/bin/env bash
# framecalc-quote --serve while its settings file is reloaded: requests per
# second measured with wrk over kept-alive connections, first with no
# reloads, then in the same service with the file flipped between two price
# lists and SIGHUP sent every RELOAD_INTERVAL seconds. (That every answer
# under reloads is wholly one list's is checked by tests/cli/serve_test.py,
# group reload.)
# Usage: bench/serve_reload.sh [BUILD_DIR]
# Environment: SECONDS_PER_RUN (10), CONNECTIONS (64), WRK_THREADS (1),
# SERVE_THREADS (0: one per core), BATCH (100: lines per POST /quotes),
# RELOAD_INTERVAL (0.25), RUNS (2: pairs of runs without and with reloads),
# IDLE_RELOADS (20: reloads timed with no requests).
# A reload takes the file once it has stayed the same for 200 ms, so a file
# flipped more often than that is never taken: the interval is over it, and
# each idle reload lasts that long.
set -euo pipefail
command -v wrk > /dev/null || { echo "serve_reload.sh: needs wrk (apt-get install wrk)" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib/serve.sh
. "$here/lib/serve.sh"
build=${1:-$here/../build/dev}
interval=${RELOAD_INTERVAL:-0.25}
work=$(mktemp -d)
service=
flipper=
cleanup() {
    [ -z "$flipper" ] || { kill "$flipper" && kill -CONT "$flipper"; } 2> /dev/null || true
    [ -z "$service" ] || kill "$service" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

shop() {  # markup, name: a settings file of its own contacts and markup
    printf '[contacts]\nsite_base_url = "https://www.%s.example"\nsite_display_name = "www.%s.example"\norder_mailbox = "zakaz@%s.example"\nconsult_phone = "+7 (495) 123-45-67"\n[prices]\nmarkup = %s\n' \
        "$2" "$2" "$2" "$1"
}
shop 1.15 shop-a > "$work/a.toml"
shop 1.3333 shop-b > "$work/b.toml"
cp "$work/a.toml" "$work/shop.toml"

serve_requests "$work/requests.jsonl"
log="$work/serve.log"
serve_start "$log" "$build/bin/framecalc-quote" --shop "$work/shop.toml" --threads "${SERVE_THREADS:-0}"
echo "service: $(head -1 "$log")"

flip() {  # replaces the file and sends SIGHUP every $interval seconds, from one process
    exec python3 -c '
import os, signal, sys, time
work, pid, interval = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
texts = [open(os.path.join(work, name)).read() for name in ("b.toml", "a.toml")]
flips = 0
os.kill(os.getpid(), signal.SIGSTOP)  # ready: the script lets it go on
while True:
    with open(os.path.join(work, "shop.new"), "w") as f:
        f.write(texts[flips % 2])
    os.replace(os.path.join(work, "shop.new"), os.path.join(work, "shop.toml"))
    os.kill(pid, signal.SIGHUP)
    flips += 1
    time.sleep(interval)
' "$work" "$service" "$interval"
}

run() {  # batch, label
    FRAMECALC_REQUESTS=$work/requests.jsonl FRAMECALC_BATCH=$1 wrk -t "${WRK_THREADS:-1}" \
        -c "${CONNECTIONS:-64}" -d "${SECONDS_PER_RUN:-10}s" -s "$here/serve_requests.lua" "$url" \
        > "$work/wrk.txt"
    awk -v label="$2" -v batch="$1" '
        /^Requests\/sec:/ { rps = $2 }
        /Non-2xx|Socket errors/ { errors = errors " " $0 }
        END { printf "%-40s %10.0f requests/s %10.0f quotes/s%s\n", label, rps, rps * batch, errors }' \
        "$work/wrk.txt"
}

# The flipper starts once, stopped, and is let run only during the runs
# with reloads: its own start costs neither. Alternating runs, so that what
# else the machine does weighs on both alike.
flip &
flipper=$!
until [ "$(awk '{ print $3 }' "/proc/$flipper/stat")" = T ]; do
    sleep 0.1
done
for batch in 1 "${BATCH:-100}"; do
    what=$([ "$batch" = 1 ] && echo "POST /quote" || echo "POST /quotes x$batch")
    for _ in $(seq "${RUNS:-2}"); do
        run "$batch" "$what, no reloads"
        before=$(grep -c 'shop settings reloaded' "$log" || true)
        kill -CONT "$flipper"
        run "$batch" "$what, SIGHUP every ${interval}s"
        kill -STOP "$flipper"
        sleep 0.2
        after=$(grep -c 'shop settings reloaded' "$log" || true)
        echo "  reloads during that run: $((after - before))"
    done
done
kill "$flipper"
kill -CONT "$flipper"
wait "$flipper" 2> /dev/null || true
flipper=

# What one reload costs the service, measured with nothing else to do:
# its processor time over many reloads, one after another.
python3 -c '
import os, signal, sys, time
pid, log, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
def cpu():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
def reloaded():
    return open(log).read().count("shop settings reloaded")
done, start, began = reloaded(), cpu(), time.monotonic()
for i in range(count):
    os.kill(pid, signal.SIGHUP)
    while reloaded() < done + i + 1:
        time.sleep(0.0005)
used, took = cpu() - start, time.monotonic() - began
# The processor time is counted in clock ticks: over a few reloads it can
# read 0, which says only that it stays under one tick.
tick = 1 / os.sysconf("SC_CLK_TCK")
print(f"{count} reloads of an idle service, one after another: {took:.1f} s, "
      f"{used * 1e3:.0f} ms of processor time in all (counted in ticks of {tick * 1e3:.0f} ms)")
' "$service" "$log" "${IDLE_RELOADS:-20}"
if grep -q 'not reloaded' "$log"; then
    echo "serve_reload.sh: a reload was refused:" >&2
    grep 'not reloaded' "$log" >&2
    exit 1
fi
kill -TERM "$service"
wait "$service"
service=
