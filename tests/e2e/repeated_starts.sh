#!/usr/bin/env bash
# Starts the game many times in a row, each start a first one (no decoded pictures kept), and
# quits at the first frame. Start-up runs work on several threads at once; a race between them
# shows as a start that crashes now and then, never in a single run.
set -euo pipefail
save=$1
cache=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$cache" "$log"' EXIT
for i in $(seq 120); do
    rm -rf "${cache:?}"/*
    XDG_CACHE_HOME="$cache" run_script repeated_starts "$save" >"$log" 2>&1 ||
        { cat "$log"; echo "start $i of 120 failed"; exit 1; }
done
