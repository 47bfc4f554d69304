#!/usr/bin/env bash
# Runs one command with a fresh Redis on 127.0.0.1 at a free port (no persistence, in a temporary
# folder); its URL goes to the command as KOLVEY_TEST_LIVE. Exits with 77 (skipped) when
# redis-server is not installed.
set -euo pipefail
server=$(command -v redis-server || true)
if [[ -z $server ]]; then
    echo "SKIP: redis-server not found (install redis-server)"
    exit 77
fi
dir=$(mktemp -d /tmp/kolvey-redis.XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$server" --bind 127.0.0.1 --port "$port" --save "" --appendonly no --dir "$dir" \
    --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/log" >/dev/null
cleanup() {
    local status=$?
    if [[ -f $dir/redis.pid ]]; then
        local pid
        pid=$(cat "$dir/redis.pid")
        kill "$pid" 2>/dev/null || true
        # The server writes its last files while it stops: wait for it before removing them.
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -rf "$dir" 2>/dev/null || true
    exit $status
}
trap cleanup EXIT
for _ in $(seq 50); do
    redis-cli -p "$port" ping >/dev/null 2>&1 && break
    sleep 0.1
done
export KOLVEY_TEST_LIVE="redis://127.0.0.1:$port"
"$@"
