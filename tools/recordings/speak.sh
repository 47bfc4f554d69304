#!/bin/bash
# speak.sh VOICE OUTPUT TEXT: one recording, synthesised a little slower than normal speech for
# learners and encoded as a small mono MP3 (average bitrate keeps the gapless header).
set -euo pipefail
voice=$1 out=$2 text=$3
printf '%s' "$text" | espeak-ng -v "$voice" -s 140 --stdout | lame --quiet --abr 32 -m m - "$out.part"
mv "$out.part" "$out"
