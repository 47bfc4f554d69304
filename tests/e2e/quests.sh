#!/usr/bin/env bash
# Plays the quests (an object found and delivered, a board, the park ride), then starts again
# with the same save folder and checks that they stay finished.
set -euo pipefail
save=$1
run_script quests "$save"
run_script quests_restart "$save"
