#!/usr/bin/env bash
# Installs the browser tests' npm packages (tests/web/package-lock.json:
# playwright-core, axe-core) into tests/web/node_modules when they are
# missing or older than the lock file. playwright-core needs Node.js 20.
exec "$(dirname "$0")/npm-packages.sh" tests/web 20 web-test-deps.sh
