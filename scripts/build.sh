#!/usr/bin/env bash
# Configures and builds into build/<type> (default Release). Usage: scripts/build.sh [Release|Debug] [cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-Release}
shift || true
build="$root/build/${type,,}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
echo "$build"
