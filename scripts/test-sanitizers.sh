#!/usr/bin/env bash
# Builds the game, its tools and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build/asan and runs CTest and the end-to-end scripts under them, leak detection on. A
# memory fault, undefined behaviour or a leak of our own fails the run. Called by
# scripts/test.sh; usable alone: scripts/test-sanitizers.sh [ARTEFACT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
artefacts=${1:-$root/artefacts/asan}
build="$root/build/asan"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOLVEY_SANITIZE=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# Leaks that system libraries keep until exit are suppressed, each with its reason, in
# scripts/lsan.supp; abort_on_error gives a core-like stop that CTest reports as a failure.
# (strict_string_checks stays off: libxkbcommon-x11 hands strndup an unterminated xcb reply at
# every X11 start, which that check reports before any of our code runs.)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mkdir -p "$artefacts"
(cd "$build" && ctest --output-on-failure --timeout 1200 -j "$(nproc)")
"$root/tests/e2e/run-all.sh" "$build" "$artefacts"
echo "test-sanitizers.sh: all tests passed under AddressSanitizer and UndefinedBehaviorSanitizer"
