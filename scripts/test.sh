#!/usr/bin/env bash
# Installs, builds and runs every test: CTest (logic and offscreen screens), then the
# end-to-end scripts of the QA build under Xvfb, then the same again in a build with the
# address and undefined-behaviour sanitizers (scripts/test-sanitizers.sh; KOLVEY_SANITIZERS=0
# leaves that step out of a quick local run). Artefacts (screenshots, reports) go to artefacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# Every C++ source follows the repository's .clang-format (scripts/check-format.sh --fix formats).
"$root/scripts/check-format.sh"
# The whole build log goes to the output, so that compiler warnings show in CI; its last line
# is the build folder.
build_log=$(mktemp)
"$root/scripts/build.sh" Release | tee "$build_log"
build=$(tail -n 1 "$build_log")
rm -f "$build_log"
artefacts="$root/artefacts"
mkdir -p "$artefacts"

# A headless sound server with a null sink, for the tests that play through Qt's real output.
source "$root/scripts/pulse-null.sh"
start_null_pulse || echo "test.sh: no PulseAudio null sink; real-output tests will skip"
trap stop_null_pulse EXIT

(cd "$build" && ctest --output-on-failure --timeout 900 -j "$(nproc)")
# Pictures the tests render for a look by eye (contact sheet, bubbles) join the artefacts.
[ -d "$build/artefacts" ] && cp -r "$build/artefacts/." "$artefacts/"

"$root/tests/e2e/run-all.sh" "$build" "$artefacts"

if [ "${KOLVEY_SANITIZERS:-1}" != 0 ]; then
    "$root/scripts/test-sanitizers.sh" "$artefacts/asan"
fi
echo "test.sh: all tests passed"
