#!/usr/bin/env bash
# Installs what the game needs, builds it in Release and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$("$root/scripts/build.sh" Release | tail -n 1)
exec "$build/kolvey" "$@"
