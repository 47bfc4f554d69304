#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what the repository's .clang-format makes
# of it; with --fix, formats them in place. Usage: scripts/check-format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
    'server/*.cpp' 'server/*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/kolvey-format.$$; then
    grep -E '^[^ ].*: (error|warning)' /tmp/kolvey-format.$$ | cut -d: -f1 | sort -u | sed 's/^/needs formatting: /'
    rm -f /tmp/kolvey-format.$$
    echo "check-format: run scripts/check-format.sh --fix" >&2
    exit 1
fi
rm -f /tmp/kolvey-format.$$
echo "check-format: ${#files[@]} files formatted"
