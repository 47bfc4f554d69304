#!/usr/bin/env bash
# Runs a benchmark in a real shown window: a 1920 × 1080 Xvfb with a window manager, the
# benchmark pinned to two cores (the smallest machine the game is tuned for). KOLVEY_BENCH_CORES
# picks the two cores (default 0,1), so that runs stay off cores that a build is using.
# Usage: [KOLVEY_BENCH_CORES=11,12] tests/bench/run-shown.sh BENCHMARK [ARGS...]
set -euo pipefail
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$fdfile")
rm -f "$fdfile"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.3
status=0
QT_QPA_PLATFORM=xcb taskset -c "${KOLVEY_BENCH_CORES:-0,1}" "$@" || status=$?
kill $wm $xvfb 2>/dev/null || true
exit $status
