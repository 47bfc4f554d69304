#!/usr/bin/env bash
# Runs the browser tests of the service's web pages in the system's Chromium, headless.
# Usage: tests/web/run.sh BUILD_DIR [ARTEFACTS_DIR]. Installs playwright-core from the lock file
# into tests/web/node_modules when it is missing (it downloads no browser). Exits 77 (skipped)
# without Chromium or Node.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
artefacts=${2:-$build/artefacts}
browser=$(command -v chromium || command -v chromium-browser || true)
if [[ -z $browser ]] || ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "SKIP: chromium, node or npm not found (scripts/install-deps.sh installs them)"
    exit 77
fi
mkdir -p "$artefacts"
artefacts=$(cd "$artefacts" && pwd)
cd "$here"
locked=$(node -p "require('./package-lock.json').packages['node_modules/playwright-core'].version")
installed=$(node -p "require('./node_modules/playwright-core/package.json').version" 2>/dev/null || true)
[[ $installed == "$locked" ]] || npm ci --no-audit --no-fund --loglevel=error
export KOLVEY_SERVICE_BINARY="$build/server/kolvey-service"
export KOLVEY_ADMIN_BINARY="$build/server/kolvey-admin"
export KOLVEY_ARTEFACTS="$artefacts"
export KOLVEY_CHROMIUM="$browser"
exec node --test "$here"/*.test.mjs
