#!/usr/bin/env bash
# Runs a benchmark in a real shown window: a 1920 × 1080 Xvfb with a window manager and a session
# bus (tests/display.sh), the benchmark pinned to two cores (the smallest machine the game is
# tuned for). KOLVEY_BENCH_CORES picks the two cores (default 0,1), so that runs stay off cores
# that a build is using.
# Usage: [KOLVEY_BENCH_CORES=11,12] tests/bench/run-shown.sh BENCHMARK [ARGS...]
set -euo pipefail
. "$(dirname "$0")/../display.sh"
start_display 1920x1080
sleep 0.3
status=0
QT_QPA_PLATFORM=xcb taskset -c "${KOLVEY_BENCH_CORES:-0,1}" "$@" || status=$?
stop_display
exit $status
