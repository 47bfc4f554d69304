#!/usr/bin/env bash
# Plays a few answers, then gives the save a month of earlier days in its daily log and opens
# the progress tab in both interface languages: the day just played must stay on the log.
set -euo pipefail
save=$1
run_script progress "$save"
profile="$save/profile.json"
today=$(jq -r '.daily_log[-1].day' "$profile")
[ "$today" = "$(date +%F)" ] || { echo "today's play is not on the daily log"; exit 1; }
history=$(for back in 27 25 24 21 20 19 16 14 12 11 9 7 6 5 3 2 1; do
    date -d "-$back day" +%F
done | jq -R -s -c 'split("\n") | map(select(length > 0)) | to_entries |
    map({day: .value, points: ((.key * 37) % 90 + 10), first_tries: (4 + (.key % 5)),
         first_right: (2 + (.key % 3))})')
jq -c --argjson earlier "$history" '.daily_log = $earlier + .daily_log' "$profile" >"$profile.new"
mv "$profile.new" "$profile"
run_script progress_view "$save"
