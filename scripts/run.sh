#!/usr/bin/env bash
# Installs what the game needs, builds it in Release and starts it.
#   scripts/run.sh [game arguments]            the offline game (build/release)
#   scripts/run.sh --online [PORT] [game args]  a local game service on 127.0.0.1:PORT (default
#       8787, SQLite, demo account demo / kolvey-demo, see scripts/run-service.sh) and an online
#       build (build/online, KOLVEY_ONLINE_ENABLED=ON) pointed at it by KOLVEY_SERVICE_ORIGIN.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

if [ "${1:-}" != "--online" ]; then
    build=$("$root/scripts/build.sh" Release | tail -n 1)
    exec "$build/kolvey" "$@"
fi
shift
port=8787
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    port=$1
    shift
fi

# The service (built in build/release by run-service.sh) in the background, stopped with the game.
log=$(mktemp)
"$root/scripts/run-service.sh" "$port" >"$log" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true; wait $service 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 600); do
    grep -q "listening" "$log" && break
    kill -0 $service 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.5
done
grep -q "listening" "$log" || { echo "run.sh: the game service did not start" >&2; cat "$log" >&2; exit 1; }
sed -n '/^Game service/,/^Demo accounts/p' "$log"

online="$root/build/online"
cmake -S "$root" -B "$online" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVEY_ONLINE_ENABLED=ON >/dev/null
cmake --build "$online" --parallel "$(nproc)" --target kolvey
KOLVEY_SERVICE_ORIGIN="http://127.0.0.1:$port" "$online/kolvey" "$@"
