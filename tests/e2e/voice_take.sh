#!/usr/bin/env bash
# Records the player's voice in a conversation through the sound server's virtual microphone,
# fed with a course line said over and over; then the same without any sound server, where the
# record button only explains that there is no microphone.
set -euo pipefail
save=$1
nomic=$(mktemp -d)
trap 'rm -rf "$nomic"' EXIT
PULSE_SERVER=unix:/nonexistent/kolvey-no-sound run_script voice_take_nomic "$nomic"
if [ "${KOLVEY_NULL_SINK:-}" != 1 ]; then
    echo "voice_take: no PulseAudio null sink; the recording run is skipped"
    exit 0
fi
build=$(dirname "$KOLVEY_QA")
lines=("$build"/module-stage/modules/es-tr/speech/*_answer_female.mp3)
line=${lines[0]}
wav="$nomic/line.wav"
lame --decode --quiet "$line" "$wav"
flag="$nomic/feeding"
touch "$flag"
( while [ -e "$flag" ]; do paplay --device=mic_feed "$wav" || break; done ) &
feeder=$!
status=0
run_script voice_take "$save" || status=$?
rm -f "$flag"
wait "$feeder" || true
exit $status
