#!/usr/bin/env bash
# Builds the quote engine for the browser and Node with Debian's Emscripten
# into build/web: framecalc-engine.mjs and .wasm, framecalc-quotes.mjs and
# .wasm (the same without the customer's offer), the wrapper engine.mjs,
# the Node program framecalc-quote.mjs, the price widget's page, the
# settings.json it reads (the build's settings, from framecalc-quote.mjs
# --settings, for a shop to replace with its own) and the notices of what
# the module compiles in.
# Usage: scripts/build-web.sh [cmake -D options, e.g. the shop's settings]
# Needs the packages of scripts/packages/web.txt and Node.js.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${FRAMECALC_JOBS:-$(nproc)}
scripts/install-deps.sh core web
command -v node >/dev/null || { echo "Node.js is needed (node on PATH)" >&2; exit 1; }

# Emscripten's JavaScript tools need Debian's Node modules (acorn), which a
# Node.js from elsewhere does not look for by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

deps=$root/build/wasm/deps
# shellcheck source=scripts/lib/cross-deps.sh
. "$root/scripts/lib/cross-deps.sh"
header_libraries "$deps"
simdjson_library "$deps" em++ emar

cmake --preset web "$@" >/dev/null
nice cmake --build --preset web -j "$jobs"
echo "build/web: $(cd build/web && ls | tr '\n' ' ')"
