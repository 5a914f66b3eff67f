#!/usr/bin/env bash
# Installs a folder's npm packages (FOLDER/package-lock.json) into
# FOLDER/node_modules when they are missing or older than the lock file.
# What they drive is Debian's chromium, so no package may fetch a browser
# of its own. Needs the Debian packages nodejs, npm and chromium.
# Usage: scripts/lib/npm-packages.sh FOLDER NODE_MAJOR WHO
#   FOLDER      relative to the project's root (tests/web, bench/web)
#   NODE_MAJOR  the oldest Node.js its packages run on
#   WHO         the script named in a refusal
set -euo pipefail
dir="$(cd "$(dirname "$0")/../.." && pwd)/$1"
if ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= Number(process.argv[1]) ? 0 : 1)' "$2"; then
    echo "$3: Node.js $2 or later is needed, found $(node --version)" >&2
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
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROMIUM_DOWNLOAD=1
cd "$dir"
npm ci --no-audit --no-fund --loglevel=error
