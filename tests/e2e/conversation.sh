#!/usr/bin/env bash
# Plays chapter 1 through, then starts again with the same save folder and checks that the
# progress survived; finally shows a conversation in the Turkish interface.
set -euo pipefail
save=$1
run_script conversation "$save"
run_script conversation_resume "$save"
