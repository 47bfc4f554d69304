#!/usr/bin/env bash
# Signs in while the game service is down: the form says the service cannot be reached (not a
# wrong password) and offers offline play; the player answers a step offline. The service then
# starts, the next sign-in sends the answer, and the service counts its points once: the game
# shows them, and so does the service to a sign-in of its own afterwards.
set -euo pipefail
save=$1
build=$(dirname "$KOLVEY_QA")
state=$(mktemp -d)
out="$artefacts/offline_signin"
mkdir -p "$out" "$state/public"
db="sqlite:$state/kolvey.db"
echo "kolvey-demo" | "$build/server/kolvey-admin" --db "$db" add-user demo >/dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
service=
game=
trap '[ -n "$service" ] && kill "$service" 2>/dev/null; [ -n "$game" ] && kill "$game" 2>/dev/null; rm -rf "$state"' EXIT
rm -f "$out"/*.png "$out/service-up"

run_script offline_signin "$save" --qa-service="http://127.0.0.1:$port" &
game=$!
for _ in $(seq 900); do
    [ -e "$out/offline-answered.png" ] && break
    kill -0 "$game" 2>/dev/null || { wait "$game"; exit 1; }
    sleep 0.1
done
[ -e "$out/offline-answered.png" ] || { echo "offline_signin: never answered offline" >&2; exit 1; }

"$build/server/kolvey-service" --listen "127.0.0.1:$port" --db "$db" --files "$state/public" \
    >>"$out/service.log" 2>&1 &
service=$!
for _ in $(seq 100); do
    grep -q listening "$out/service.log" 2>/dev/null && break
    sleep 0.1
done
touch "$out/service-up"
wait "$game"
game=

# The service's own word on the score, asked apart from the game.
python3 - "http://127.0.0.1:$port" <<'PY'
import json, sys, urllib.request
origin = sys.argv[1]
def call(path, body=None, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    data = json.dumps(body).encode() if body is not None else None
    with urllib.request.urlopen(urllib.request.Request(origin + path, data, headers)) as r:
        return json.load(r)
login = call("/api/index.php?action=login", {"username": "demo", "password": "kolvey-demo"})
me = call("/kolvey/api/index.php?action=me&pair=es-tr", token=login["token"])
print("offline_signin: the service's score is", me.get("score"))
sys.exit(0 if me.get("score") == 10 else 1)
PY
