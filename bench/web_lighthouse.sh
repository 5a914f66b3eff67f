#!/usr/bin/env bash
# Lighthouse's mobile scores of the price widget's page as a shop serves it:
# framecalc-quote --serve --web on a copy of the built widget's folder with
# each file's brotli and gzip forms beside it, on a free loopback port, and
# bench/web_lighthouse.mjs against its page.
# Usage: bench/web_lighthouse.sh BUILD_WEB_DIR SERVICE_BINARY [--runs N] [--json]
# Needs brotli, gzip, chromium and bench/web's packages (installed here by
# scripts/lib/web-bench-deps.sh).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: bench/web_lighthouse.sh BUILD_WEB_DIR SERVICE_BINARY [--runs N] [--json]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib/serve.sh
. "$here/lib/serve.sh"
web=$1 binary=$2
shift 2
[ -f "$web/index.html" ] || { echo "web_lighthouse.sh: no index.html in $web (scripts/build-web.sh builds it)" >&2; exit 2; }
for tool in brotli gzip; do
    command -v "$tool" > /dev/null || { echo "web_lighthouse.sh: needs $tool (apt-get install $tool)" >&2; exit 2; }
done
"$here/../scripts/lib/web-bench-deps.sh" >&2

folder=$(mktemp -d)
service=
trap 'kill "$service" 2> /dev/null || true; rm -rf "$folder"' EXIT
web_copy "$web" "$folder"

serve_start "$folder/service.log" "$binary" --web "$folder"
echo "service: $(head -1 "$folder/service.log")" >&2
node "$here/web_lighthouse.mjs" "${url}index.html" "$@"
