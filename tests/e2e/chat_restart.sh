#!/usr/bin/env bash
# Two players chat through a restart of the game service. They take turns, ten messages each,
# then the service is killed and stays away for a few seconds before it starts again on the same
# port and database: both players stay in the room, shown as reconnecting, until the service is
# back, and send ten more each; nobody presses a button to come back. Played twice with the same
# two scripts:
# - one service process (SQLite, live state in its memory): the open chat ends with the process,
#   so the players ask for a new one, which shows the pair's stored messages: all forty, in order;
# - three processes behind nginx (PostgreSQL, Redis; deploy/run-cluster.sh), all killed at once:
#   the chat outlives them and each side ends with all forty, in order.
# Steps marked "live" run only where the service keeps its live state that way. The town picture
# waits a poll past the rejoin: a player who has just joined is first reported where the service
# last saved them, until their own first report arrives.
set -euo pipefail
save=$1
build=$(cd "$(dirname "$KOLVEY_QA")" && pwd)
names=(chat_restart chat_restart_bora)
markers=(chat_restart/chat-before-restart-tr.png chat_restart_bora/chat-before-restart-es.png)
DOWN_SECONDS=3 # the reports of each player fail meanwhile

add_users() {
    for pair in ana:secreto-ana bora:secreto-bora; do
        echo "${pair#*:}" | "$build/server/kolvey-admin" --db "$1" add-user "${pair%%:*}" >/dev/null
    done
}

# Waits until every marker file exists, while the games still run.
wait_for_markers() {
    for marker in "${markers[@]}"; do
        for _ in $(seq 1800); do
            [ -e "$artefacts/$marker" ] && continue 2
            for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done
            sleep 0.1
        done
        echo "chat_restart: $marker never appeared" >&2
        return 1
    done
}

# Waits until URL answers with a JSON object.
wait_for_answer() {
    for _ in $(seq 300); do
        curl -s "$1" | grep -q '"ok"' && return 0
        sleep 0.1
    done
    echo "chat_restart: no answer from $1" >&2
    return 1
}

# play LIVE ORIGIN RESTART: both players against ORIGIN with the steps for LIVE ("memory" or
# "redis"); RESTART kills the service and starts it again once both hold the first twenty.
play() {
    local live=$1 origin=$2 restart=$3 scripts status=0 started=$SECONDS
    scripts=$(mktemp -d)
    pids=()
    for name in "${names[@]}"; do
        python3 -c 'import json, sys
steps = json.load(open(sys.argv[2], encoding="utf-8"))
json.dump([s for s in steps if s.get("live", sys.argv[1]) == sys.argv[1]], sys.stdout)' \
            "$live" "$here/$name.json" >"$scripts/$name.json"
        rm -rf "${artefacts:?}/$name"
        mkdir -p "$save/$live/$name"
        script_dir=$scripts run_script "$name" "$save/$live/$name" "--qa-service=$origin" &
        pids+=($!)
    done
    if wait_for_markers && $restart; then
        for name in "${names[@]}"; do touch "$artefacts/$name/service-restarted"; done
    fi
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    rm -rf "$scripts"
    echo "chat_restart: $live live state, $((SECONDS - started)) s, $([ $status -eq 0 ] && echo passed || echo FAILED)"
    return $status
}

if [ "${2:-}" = cluster ]; then
    # Run by deploy/run-cluster.sh, which stops everything afterwards.
    add_users "$KOLVEY_DATABASE"
    restart_cluster() {
        echo "chat_restart: the three service processes are killed"
        for n in 1 2 3; do kill -9 "$(cat "$KOLVEY_CLUSTER_DIR/service$n.pid")"; done
        sleep $DOWN_SECONDS
        for n in 1 2 3; do "$KOLVEY_CLUSTER_DIR/service$n.sh" & done
        # The restart is over once every process answers on its own port, and then the front.
        for n in 1 2 3; do
            address=$(grep -o -- '--listen 127\.0\.0\.1:[0-9]*' "$KOLVEY_CLUSTER_DIR/service$n.sh")
            wait_for_answer "http://${address#--listen }/kolvey/api/index.php?action=me&pair=es-tr"
        done
        wait_for_answer "$KOLVEY_FRONT/kolvey/api/index.php?action=me&pair=es-tr"
    }
    # The front's log, which names every request it could not pass on, is kept with the screenshots.
    trap 'cp "$KOLVEY_CLUSTER_DIR"/nginx-error.log "$artefacts/" 2>/dev/null || true' EXIT
    play redis "$KOLVEY_FRONT" restart_cluster || {
        cat "$KOLVEY_CLUSTER_DIR"/service*.log "$KOLVEY_CLUSTER_DIR"/nginx-error.log >&2
        exit 1
    }
    exit 0
fi

state=$(mktemp -d)
service_pid=
trap 'kill $service_pid 2>/dev/null || true; wait $service_pid 2>/dev/null || true; rm -rf "$state"' EXIT
db="sqlite:$state/kolvey.db"
add_users "$db"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$state/public"
start_service() {
    "$build/server/kolvey-service" --listen "127.0.0.1:$port" --db "$db" --files "$state/public" \
        >>"$state/service.log" 2>&1 &
    service_pid=$!
    wait_for_answer "http://127.0.0.1:$port/kolvey/api/index.php?action=me&pair=es-tr"
}
restart_service() {
    kill -9 "$service_pid"
    wait "$service_pid" 2>/dev/null || true
    sleep $DOWN_SECONDS
    start_service
}
start_service
status=0
play memory "http://127.0.0.1:$port" restart_service || {
    status=1
    cat "$state/service.log" >&2
}
artefacts="$artefacts/cluster" "$here/../../deploy/run-cluster.sh" "$build" -- "$0" "$save/cluster" cluster ||
    status=1
exit $status
