#!/usr/bin/env bash
# Starts a local game service on 127.0.0.1 with SQLite and the built module pack, creating a demo
# account on first start. Usage: scripts/run-service.sh [PORT] (default 8787).
# The state lives in build/release/service-local/ (delete it to start afresh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8787}
"$root/scripts/install-deps.sh"
build=$("$root/scripts/build.sh" Release | tail -1)
cmake --build "$build" --target kolvey-service kolvey-admin kolvey_module_pack >/dev/null
state="$build/service-local"
public="$state/public"
mkdir -p "$public"
admin="$build/server/kolvey-admin"
db="sqlite:$state/kolvey.db"

"$admin" publish-pack "$public" "$build/modules/es-tr.rcc" "http://127.0.0.1:$port" >/dev/null
if ! "$admin" --db "$db" users | grep -q $'\tdemo\t'; then
    echo "kolvey-demo" | "$admin" --db "$db" add-user demo >/dev/null
    echo "kolvey-teacher" | "$admin" --db "$db" add-user teacher --teacher >/dev/null
    "$admin" --db "$db" set-birth-date teacher 1985-04-12
fi
if ! "$admin" --db "$db" users | grep -q $'\tmoderator\t'; then
    echo "kolvey-moderator" | "$admin" --db "$db" add-user moderator >/dev/null
    "$admin" --db "$db" set-moderator moderator on
    "$admin" --db "$db" set-birth-date moderator 1980-09-03
fi
cat <<TEXT
Game service on http://127.0.0.1:$port   (database $state/kolvey.db)
Demo accounts:  demo / kolvey-demo      teacher / kolvey-teacher (adult teacher)
Moderation:     http://127.0.0.1:$port/kolvey/moderation/   moderator / kolvey-moderator
Point a QA build at it:  build/release/kolvey-qa --qa-service=http://127.0.0.1:$port
TEXT
exec "$build/server/kolvey-service" --listen "127.0.0.1:$port" --db "$db" --files "$public" \
    --origin "http://127.0.0.1:$port"
