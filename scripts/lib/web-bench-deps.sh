#!/usr/bin/env bash
# Installs the web benchmark's npm packages (bench/web/package-lock.json:
# Lighthouse) into bench/web/node_modules when they are missing or older
# than the lock file. Lighthouse 12 runs on Node.js 18.16 and later; 13
# would want Node.js 22.
exec "$(dirname "$0")/npm-packages.sh" bench/web 18 web-bench-deps.sh
