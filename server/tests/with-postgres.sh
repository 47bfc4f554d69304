#!/usr/bin/env bash
# Runs one command against a fresh PostgreSQL: initdb and pg_ctl in a temporary folder, listening
# only on 127.0.0.1 at a free port; the URL goes to the command as KOLVEY_TEST_DATABASE. Exits
# with 77 (skipped) when the PostgreSQL programs are not installed. The server's log is named by
# KOLVEY_TEST_DATABASE_LOG.
set -euo pipefail
bin=${KOLVEY_PG_BIN:-/usr/lib/postgresql/15/bin}
if [[ ! -x $bin/initdb || ! -x $bin/pg_ctl ]]; then
    echo "SKIP: PostgreSQL programs not found in $bin (install postgresql-15)"
    exit 77
fi
dir=$(mktemp -d /tmp/kolvey-pg.XXXXXX)
runas=()
if [[ $(id -u) -eq 0 ]]; then
    # initdb refuses to run as root: the cluster belongs to the postgres account.
    chown postgres "$dir"
    runas=(runuser -u postgres --)
fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cleanup() {
    local status=$?
    "${runas[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir" 2>/dev/null || true
    exit $status
}
trap cleanup EXIT
"${runas[@]}" "$bin/initdb" -D "$dir/data" -U kolvey --auth=trust -E UTF8 >/dev/null
"${runas[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off" start >/dev/null
"$bin/../bin/createdb" -h 127.0.0.1 -p "$port" -U kolvey kolvey 2>/dev/null \
    || "${runas[@]}" "$bin/createdb" -h 127.0.0.1 -p "$port" -U kolvey kolvey
export KOLVEY_TEST_DATABASE="postgresql://kolvey@127.0.0.1:$port/kolvey"
export KOLVEY_TEST_DATABASE_LOG="$dir/log"
"$@"
