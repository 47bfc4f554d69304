#!/usr/bin/env bash
# Runs every end-to-end script (tests/e2e/*.json) with kolvey-qa under Xvfb, each with a fresh
# save folder. A script may come with a driver (same name, .sh) that runs it itself, e.g. to
# start the game twice with the same folder. Usage: run-all.sh BUILD_DIR ARTEFACT_DIR [NAME...]
# (with names, only those scripts run)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
artefacts=$2
shift 2
only=" $* "
export KOLVEY_QA="$build/kolvey-qa"
# A user-data folder of this run's own: runs from several checkouts or builds at once must not
# share (and refresh under each other) the installed module pack.
XDG_DATA_HOME=$(mktemp -d)
export XDG_DATA_HOME
trap 'rm -rf "$XDG_DATA_HOME"' EXIT

run_with_display() {
    # One Xvfb with a window manager for all scripts; openbox makes full screen and sizes real.
    # Xvfb picks a free display number itself, so that runs from several checkouts can overlap.
    local fdfile
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    local xvfb=$!
    for _ in $(seq 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -n 1 "$fdfile")
    rm -f "$fdfile"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    local wm=$!
    local status=0
    "$@" || status=$?
    kill $wm $xvfb 2>/dev/null || true
    return $status
}

# Runs one script: run_script NAME SAVE_DIR [extra args]. A driver that prepares its scripts
# itself (e.g. picks steps) names their folder in script_dir.
run_script() {
    local name=$1 save=$2
    shift 2
    local out="$artefacts/$name"
    mkdir -p "$out"
    timeout 300 "$KOLVEY_QA" --qa-dir="$save" --qa-script="${script_dir:-$here}/$name.json" \
        --qa-report="$out/report.json" "$@"
}
export -f run_script
export artefacts here

all() {
    local failed=0
    for script in "$here"/*.json; do
        local name
        name=$(basename "$script" .json)
        [ "$only" != "  " ] && [[ "$only" != *" $name "* ]] && continue
        # A script whose name continues another's (conversation_resume) is run by that one's driver.
        for driver in "$here"/*.sh; do
            local base
            base=$(basename "$driver" .sh)
            [ "$base" != "run-all" ] && [ "$name" != "$base" ] && [[ "$name" == "$base"_* ]] && continue 2
        done
        local save
        save=$(mktemp -d)
        echo "e2e: $name"
        if [ -x "$here/$name.sh" ]; then
            "$here/$name.sh" "$save" || { echo "e2e: $name FAILED"; failed=1; }
        else
            run_script "$name" "$save" || { echo "e2e: $name FAILED"; failed=1; }
        fi
        rm -rf "$save"
    done
    return $failed
}

run_with_display all
