#!/usr/bin/env bash
# Two players at once against one real game service on a loopback port: they meet in room 1,
# befriend each other, chat both ways and one blocks the other. Two youth accounts meet in
# their own room at the same time, never the adults, and a phone number in their chat is held.
set -euo pipefail
save=$1
build=$(dirname "$KOLVEY_QA")
service="$build/server/kolvey-service"
admin="$build/server/kolvey-admin"
state=$(mktemp -d)
trap 'kill $service_pid 2>/dev/null || true; wait $service_pid 2>/dev/null || true; rm -rf "$state"' EXIT
db="sqlite:$state/kolvey.db"
for pair in ana:secreto-ana bora:secreto-bora ceren:secreto-ceren deniz:secreto-deniz; do
    echo "${pair#*:}" | "$admin" --db "$db" add-user "${pair%%:*}" >/dev/null
done
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$state/public"
"$service" --listen "127.0.0.1:$port" --db "$db" --files "$state/public" >"$state/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    sleep 0.1
done
origin="--qa-service=http://127.0.0.1:$port"
pids=()
for name in social social_bora social_youth social_youth_deniz; do
    mkdir -p "$save/$name"
    run_script "$name" "$save/$name" "$origin" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
[ $status -eq 0 ] || cat "$state/service.log" >&2
exit $status
