#!/usr/bin/env bash
# Every online screen with a 40-character name and a 300-character message, in both languages,
# at 1920×1080 and at 1280×720: a player with the long name and a partner meet, chat and look
# at the leaderboards against a real game service on a loopback port (a fresh one per size).
# The screenshots land in the artefact folder of each size.
set -euo pipefail
save=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../display.sh"
build=$(dirname "$KOLVEY_QA")
service="$build/server/kolvey-service"
admin="$build/server/kolvey-admin"
state=$(mktemp -d)
service_pid=
trap 'kill $service_pid 2>/dev/null || true; rm -rf "$state"' EXIT
status=0
for size in 1920x1080 1280x720; do
    db="sqlite:$state/$size.db"
    echo secreto-uzun | "$admin" --db "$db" add-user "Zeynep_Wolfgang_Maximiliano_Yıldırımoğlu" >/dev/null
    echo secreto-bora | "$admin" --db "$db" add-user bora >/dev/null
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    mkdir -p "$state/public"
    "$service" --listen "127.0.0.1:$port" --db "$db" --files "$state/public" >"$state/$size.log" 2>&1 &
    service_pid=$!
    for _ in $(seq 50); do
        curl -s -o /dev/null "http://127.0.0.1:$port/" && break
        sleep 0.1
    done
    start_display "$size"
    pids=()
    for name in online_sweep online_sweep_partner; do
        mkdir -p "$save/$size/$name"
        (artefacts="$artefacts/$size" run_script "$name" "$save/$size/$name" \
            "--qa-service=http://127.0.0.1:$port") &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || { status=1; cat "$state/$size.log" >&2; }
    done
    stop_display
    kill $service_pid 2>/dev/null || true
    wait $service_pid 2>/dev/null || true
done
exit $status
