#!/usr/bin/env bash
# Installs the web benchmark's npm packages (bench/web/package-lock.json:
# Lighthouse) into bench/web/node_modules when they are missing or older
# than the lock file. Lighthouse drives Debian's chromium, so no package may
# fetch a browser of its own. Needs the Debian packages nodejs, npm and
# chromium.
set -euo pipefail
dir="$(cd "$(dirname "$0")/../.." && pwd)/bench/web"
# Lighthouse 12 runs on Node.js 18.16 and later; 13 would want Node.js 22.
if ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)'; then
    echo "web-bench-deps.sh: Node.js 18 or later is needed, found $(node --version)" >&2
    exit 1
fi
installed="$dir/node_modules/.package-lock.json"
# npm ci writes node_modules/.package-lock.json; a lock file newer than it
# (or different from it) means the packages are stale.
if [ -f "$installed" ] && [ "$installed" -nt "$dir/package-lock.json" ] &&
    node -e '
        const [wanted, have] = process.argv.slice(1).map((f) => require(f).packages);
        for (const [name, p] of Object.entries(wanted)) {
            if (name && (!have[name] || have[name].version !== p.version)) process.exit(1);
        }' "$dir/package-lock.json" "$installed"; then
    exit 0
fi
export PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROMIUM_DOWNLOAD=1
cd "$dir"
npm ci --no-audit --no-fund --loglevel=error
