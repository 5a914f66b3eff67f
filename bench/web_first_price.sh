#!/usr/bin/env bash
# The first price on an emulated phone (bench/web_first_price.mjs) from
# the two servers a shop may have: framecalc-quote --serve --web on a copy
# of the built widget's folder with each file's brotli and gzip beside it,
# and python's http.server on the folder itself, which does not compress.
# Both on free loopback ports, stopped however it ends.
# Usage: bench/web_first_price.sh BUILD_WEB_DIR SERVICE_BINARY [--runs N] [--json]
# Needs brotli, gzip, python3, chromium and the browser tests' packages.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: bench/web_first_price.sh BUILD_WEB_DIR SERVICE_BINARY [--runs N] [--json]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib/serve.sh
. "$here/lib/serve.sh"
web=$(cd "$1" && pwd) binary=$2
shift 2
[ -f "$web/index.html" ] || { echo "web_first_price.sh: no index.html in $web (scripts/build-web.sh builds it)" >&2; exit 2; }
"$here/../scripts/lib/web-test-deps.sh" >&2

folder=$(mktemp -d)
service='' plain=''
trap 'kill $service $plain 2> /dev/null || true; rm -rf "$folder"' EXIT
web_copy "$web" "$folder"
serve_start "$folder/service.log" "$binary" --web "$folder"
python3 -u -m http.server --bind 127.0.0.1 --directory "$web" 0 > "$folder/plain.log" 2>&1 &
plain=$!
for _ in $(seq 100); do
    grep -q "Serving HTTP" "$folder/plain.log" && break
    sleep 0.1
done
port=$(sed -n 's/.*Serving HTTP on [^ ]* port \([0-9]*\).*/\1/p' "$folder/plain.log")
[ -n "$port" ] || { cat "$folder/plain.log" >&2; exit 1; }
node "$here/web_first_price.mjs" "$url" "http://127.0.0.1:$port/" "$@"
