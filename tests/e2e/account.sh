#!/usr/bin/env bash
# Signs in against the real game service from the build: three answers reach it, three more wait
# while it is stopped and drain once it is back, the leaderboard shows them all; then a fresh
# save folder signs in and gets the progress back from the service.
set -euo pipefail
save=$1
build=$(dirname "$KOLVEY_QA")
state=$(mktemp -d)
out="$artefacts/account"
mkdir -p "$out" "$state/public"
db="sqlite:$state/kolvey.db"
echo "kolvey-demo" | "$build/server/kolvey-admin" --db "$db" add-user demo >/dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
service=

start_service() {
    "$build/server/kolvey-service" --listen "127.0.0.1:$port" --db "$db" --files "$state/public" \
        >>"$out/service.log" 2>&1 &
    service=$!
    for _ in $(seq 100); do
        grep -q "listening" "$out/service.log" 2>/dev/null && [ "$(grep -c listening "$out/service.log")" -ge "$1" ] && return 0
        sleep 0.1
    done
    echo "account: the service did not start" >&2
    return 1
}
stop_service() {
    [ -n "$service" ] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null || true
    service=
}
wait_for_file() {
    for _ in $(seq 600); do
        [ -e "$1" ] && return 0
        kill -0 "$game" 2>/dev/null || break
        sleep 0.1
    done
    echo "account: $1 never appeared" >&2
    return 1
}
# Types the demo account into the form of the game's window as a player does, with the real
# keyboard alone (signing in with Enter) or with the pointer too (signing in with the button).
# The stage is fitted into the window at its aspect ratio.
sign_in_by_hand() {
    local how=$1 window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Kolvey$' 2>/dev/null | tail -n 1) || true
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "account: no game window" >&2; return 1; }
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    at() {
        python3 -c 'import sys; w, h, x, y = map(float, sys.argv[1:]); s = min(w / 1600, h / 900)
print(int((w - 1600 * s) / 2 + x * s), int((h - 900 * s) / 2 + y * s))' "$WIDTH" "$HEIGHT" "$1" "$2"
    }
    if [ "$how" = enter ]; then
        # Keys only: the form opens with the name field ready, Tab goes on to the password.
        xdotool type --delay 40 demo
        xdotool key Tab
        xdotool type --delay 40 kolvey-demo
        xdotool key Return
    else
        xdotool mousemove --window "$window" $(at 799 258) click 1
        xdotool type --delay 40 demo
        xdotool mousemove --window "$window" $(at 799 320) click 1
        xdotool type --delay 40 kolvey-demo
        xdotool mousemove --window "$window" $(at 799 408) click 1
    fi
}
trap 'stop_service; rm -rf "$state"' EXIT
rm -f "$out"/*.png "$out/service.log" "$artefacts/account_cloud"/*.png

start_service 1
run_script account "$save" --qa-service="http://127.0.0.1:$port" &
game=$!
wait_for_file "$out/form-ready.png" || { kill $game; exit 1; }
sleep 0.5
sign_in_by_hand enter
# The script takes a screenshot after the first three answers reached the service and waits a
# little: the service stops meanwhile; it is back once the next three are shown waiting.
wait_for_file "$out/three-sent.png" || { kill $game; exit 1; }
stop_service
wait_for_file "$out/waiting.png" || { kill $game; exit 1; }
start_service 2
wait $game

fresh=$(mktemp -d)
status=0
run_script account_cloud "$fresh" --qa-service="http://127.0.0.1:$port" &
game=$!
wait_for_file "$artefacts/account_cloud/form-ready.png" || { kill $game; exit 1; }
sleep 0.5
sign_in_by_hand button
wait $game || status=$?
rm -rf "$fresh"
exit $status
