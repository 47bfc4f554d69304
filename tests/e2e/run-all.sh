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

. "$here/../display.sh"

run_with_display() {
    start_display 1600x900
    local status=0
    "$@" || status=$?
    stop_display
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
