#!/usr/bin/env bash
# The orders path: stored orders per second through HTTP (POST /orders,
# each answered 202 only once committed and synced) with 1 and 64 clients,
# measured with wrk; the same with the database on tmpfs, where a sync
# costs nothing, for the share of the disk's sync; and with the mail
# server down (a closed port: the outbox only retries) and up (a sink that
# takes every message, slowly), to show that the 202 does not wait for the mail.
# Usage: bench/orders_throughput.sh [BUILD_DIR]
# Environment: SECONDS_PER_RUN (5), FRAMECALC_BENCH_DIR (the disk's folder;
# default: the build's), FRAMECALC_BENCH_TMPFS (default /dev/shm).
# Prints one line: ORDERS key=value ... (orders/s, median 202 in µs).
set -euo pipefail
command -v wrk > /dev/null || { echo "orders_throughput.sh: needs wrk" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib/serve.sh
. "$here/lib/serve.sh"
build=$(cd "${1:-$here/../build/dev}" && pwd)
seconds=${SECONDS_PER_RUN:-5}
disk=$(mktemp -d "${FRAMECALC_BENCH_DIR:-$build/bench}/orders.XXXXXX")
tmpfs=$(mktemp -d "${FRAMECALC_BENCH_TMPFS:-/dev/shm}/framecalc-orders.XXXXXX")
service='' sink=''
trap 'kill $service $sink 2> /dev/null || true; rm -rf "$disk" "$tmpfs"' EXIT

# A port nobody listens on: bound, then closed.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# An SMTP server that takes every message and keeps none, a tenth of a
# second after its end: a 202 that waited for the mail would take as long.
sink_log=$disk/sink.log
python3 - > "$sink_log" 2>&1 <<'PY' &
import socketserver, time
class Sink(socketserver.StreamRequestHandler):
    def handle(self):
        self.wfile.write(b"220 sink\r\n")
        while line := self.rfile.readline():
            verb = line[:4].upper()
            if verb == b"DATA":
                self.wfile.write(b"354 go on\r\n")
                while (l := self.rfile.readline()) and l != b".\r\n":
                    pass
                time.sleep(0.1)
                self.wfile.write(b"250 taken\r\n")
            elif verb == b"QUIT":
                self.wfile.write(b"221 bye\r\n")
                return
            elif verb in (b"EHLO", b"HELO"):
                self.wfile.write(b"250 sink\r\n")
            else:
                self.wfile.write(b"250 ok\r\n")
class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True
with Server(("127.0.0.1", 0), Sink) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
PY
sink=$!
for _ in $(seq 50); do [ -s "$sink_log" ] && break; sleep 0.1; done
sink_port=$(head -n 1 "$sink_log")

results=()
count() {  # FOLDER WHERE
    python3 -c "import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(
        'select count(*) from orders ' + sys.argv[2]).fetchone()[0])" "$1/orders.sqlite" "$2" 2> /dev/null ||
        echo '?'
}
# run NAME FOLDER SMTP_PORT: one service, its own database, 1 then 64 clients.
run() {
    local name=$1 folder=$2 port=$3
    rm -f "$folder"/orders.sqlite*
    cat > "$folder/shop.toml" << TOML
[contacts]
site_base_url = "https://www.example-shop.ru"
site_display_name = "www.example-shop.ru"
order_mailbox = "orders@example-shop.ru"
consult_phone = "+7 (812) 555-01-02"

[orders]
database = "$folder/orders.sqlite"
mail_from = "framecalc@example-shop.ru"
smtp_url = "smtp://127.0.0.1:$port"
per_client = 10000
trusted_proxy = "127.0.0.1"
TOML
    serve_start "$folder/serve.log" "$build/bin/framecalc-quote" --shop "$folder/shop.toml"
    local clients out
    for clients in 1 64; do
        out=$(wrk -t "$([ "$clients" = 1 ] && echo 1 || echo 4)" -c "$clients" -d "${seconds}s" \
            -s "$here/orders_post.lua" "$url")
        echo "== $name, $clients clients" >&2
        echo "$out" >&2
        results+=("${name}_c${clients}_per_s=$(awk '/^Requests\/sec:/ { printf "%.0f", $2 }' <<< "$out")")
        results+=("${name}_c${clients}_p50_us=$(sed -n 's/.*p50_us=\([0-9]*\).*/\1/p' <<< "$out")")
        results+=("${name}_c${clients}_errors=$(sed -n 's/.*status_errors=\([0-9]*\).*/\1/p' <<< "$out")")
    done
    # Orders stored, and of them mailed: the mail was going out meanwhile.
    results+=("${name}_stored=$(count "$folder" "")" "${name}_mailed=$(count "$folder" "where mail_state = 'sent'")")
    kill -TERM "$service"
    wait "$service" || true
}
run disk_maildown "$disk" "$closed_port"
run tmpfs_maildown "$tmpfs" "$closed_port"
run disk_mailup "$disk" "$sink_port"
echo "ORDERS ${results[*]}"
