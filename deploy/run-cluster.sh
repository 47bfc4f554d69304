#!/usr/bin/env bash
# The setup past one machine, all on loopback in a temporary folder: PostgreSQL, Redis, three
# kolvey-service processes (--live redis, --behind-proxy) and nginx in front of them (plain HTTP
# here; see nginx.conf for TLS). Prints the front's URL and the database URL, then waits; Ctrl-C
# stops everything. Usage: deploy/run-cluster.sh [BUILD_DIR] [-- COMMAND…] runs COMMAND instead of
# waiting, with KOLVEY_FRONT and KOLVEY_DATABASE set, and stops afterwards. KOLVEY_PG_OPTIONS adds
# server settings to PostgreSQL (e.g. "-c synchronous_commit=off" to measure without the disk).
# COMMAND also gets KOLVEY_CLUSTER_DIR, the temporary folder: service process N runs from
# serviceN.sh there with its id in serviceN.pid, so that COMMAND can stop it and start it again.
# KOLVEY_CLUSTER_CPUS pins every server started here to those CPUs (taskset list, e.g. "11-13");
# KOLVEY_ROOM_CAPACITY sets the services' room capacity (default 40); KOLVEY_CLUSTER_PROCESSES
# the number of service processes (default 3; 1 for the same stack's one-process figure);
# KOLVEY_CLUSTER_LIVE=memory keeps one process's live state in its own memory instead of Redis,
# the figure that the Redis one is measured against.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
shift || true
[[ ${1:-} == -- ]] && shift
bin=/usr/lib/postgresql/15/bin
dir=$(mktemp -d /tmp/kolvey-cluster.XXXXXX)
chmod 755 "$dir"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
runas=()
[[ $(id -u) -eq 0 ]] && { chown postgres "$dir"; runas=(runuser -u postgres --); }
pinned=()
[[ -n ${KOLVEY_CLUSTER_CPUS:-} ]] && pinned=(taskset -c "$KOLVEY_CLUSTER_CPUS")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for file in "$dir"/service*.pid; do [[ -f $file ]] && kill "$(cat "$file")" 2>/dev/null || true; done
    [[ -f $dir/nginx.pid ]] && kill "$(cat "$dir/nginx.pid")" 2>/dev/null || true
    [[ -f $dir/redis.pid ]] && kill "$(cat "$dir/redis.pid")" 2>/dev/null || true
    "${runas[@]}" "$bin/pg_ctl" -D "$dir/pg" -m fast stop >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT

pg_port=$(free_port)
"${runas[@]}" "$bin/initdb" -D "$dir/pg" -U kolvey --auth=trust -E UTF8 >/dev/null
"${runas[@]}" "${pinned[@]}" "$bin/pg_ctl" -D "$dir/pg" -l "$dir/pg.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $dir -c max_connections=50 ${KOLVEY_PG_OPTIONS:-}" start >/dev/null
"$bin/createdb" -h 127.0.0.1 -p "$pg_port" -U kolvey kolvey
db="postgresql://kolvey@127.0.0.1:$pg_port/kolvey"

redis_port=$(free_port)
"${pinned[@]}" redis-server --bind 127.0.0.1 --port "$redis_port" --save "" --appendonly no --dir "$dir" \
    --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/redis.log" >/dev/null
sleep 0.3

mkdir -p "$dir/public"
"$build/server/kolvey-admin" publish-pack "$dir/public" "$build/modules/es-tr.rcc" >/dev/null
upstream=""
for n in $(seq 1 "${KOLVEY_CLUSTER_PROCESSES:-3}"); do
    port=$(free_port)
    {
        printf '#!/usr/bin/env bash\necho $$ > %q\nexec' "$dir/service$n.pid"
        printf ' %q' "${pinned[@]}" "$build/server/kolvey-service" --listen "127.0.0.1:$port" \
            --db "$db" --live "${KOLVEY_CLUSTER_LIVE:-redis://127.0.0.1:$redis_port}" --files "$dir/public" \
            --behind-proxy --room-capacity "${KOLVEY_ROOM_CAPACITY:-40}"
        printf ' >> %q 2>&1\n' "$dir/service$n.log"
    } > "$dir/service$n.sh"
    chmod +x "$dir/service$n.sh"
    "$dir/service$n.sh" &
    pids+=($!)
    upstream+="server 127.0.0.1:$port fail_timeout=1s; "
done
sleep 1

front=$(free_port)
# nginx hands its temporary folders to its worker user: they get a folder of their own, so that
# the shared one stays PostgreSQL's (its socket and lock live there) and it can be restarted.
mkdir -p "$dir/nginx-temp"
cat > "$dir/nginx.conf" <<CONF
worker_processes 3;
pid $dir/nginx.pid;
error_log $dir/nginx-error.log;
# Each player keeps a connection, and the workers do not share them out evenly: every worker can
# take the whole crowd of a 10,000-player run, with an upstream connection beside each.
worker_rlimit_nofile 65536;
events { worker_connections 24000; }
http {
    access_log off;
    client_body_temp_path $dir/nginx-temp/body; proxy_temp_path $dir/nginx-temp/proxy;
    fastcgi_temp_path $dir/nginx-temp/fastcgi; uwsgi_temp_path $dir/nginx-temp/uwsgi;
    scgi_temp_path $dir/nginx-temp/scgi;
    keepalive_requests 1000000;
    # Kept-alive upstream connections are dropped by nginx before the service closes them as idle
    # (30 s): otherwise a request sent on a connection the service is closing gets a reset, and a
    # POST is not retried (502).
    # A process that refused a connection is passed over for one second (nginx's default is ten),
    # and the workers share that state in the zone: a restarted process is used again at once,
    # instead of every worker answering 502 on its own for ten seconds after it is back.
    upstream kolvey_service { zone kolvey_service 256k; $upstream keepalive 256; keepalive_timeout 20s; }
    server {
        listen 127.0.0.1:$front;
        client_max_body_size 64k;
        location /kolvey/modules/ { root $dir/public; }
        location ~ ^/(api|kolvey/api)/index\.php$ {
            proxy_pass http://kolvey_service;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header X-Real-IP \$remote_addr;
        }
    }
}
CONF
"${pinned[@]}" nginx -p "$dir" -c "$dir/nginx.conf"
echo "front:    http://127.0.0.1:$front"
echo "database: $db"
echo "redis:    redis://127.0.0.1:$redis_port"
if [[ $# -gt 0 ]]; then
    KOLVEY_FRONT="http://127.0.0.1:$front" KOLVEY_DATABASE="$db" KOLVEY_CLUSTER_DIR="$dir" "$@"
else
    wait
fi
