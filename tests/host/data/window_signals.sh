#!/bin/bash
# window_signals.sh TAVREL OUT SIGNAL... - run under xvfb-run: plays the show in a window and,
# once it plays (its sound device has played some of it), sends it the signals one right after
# the other, writing its output and status to OUT.
set -u
tavrel=$1
out=$2
shift 2
pid=""
. "$(dirname "$0")/window_waits.sh"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/sound.raw" \
    "$tavrel" > "$out/stdout" 2> "$out/stderr" &
pid=$!
timeout 60 xdotool search --sync --name '^tavrel' > /dev/null 2>&1 || fail "no window"
# A tenth of a second of sound (45000 Hz, 16-bit stereo).
sound_played() { [ "$(stat -c %s "$out/sound.raw" 2>/dev/null || echo 0)" -ge 18000 ]; }
wait_for "a tenth of a second of sound" sound_played
for signal in "$@"; do kill "-$signal" "$pid"; done
wait "$pid"
echo $? > "$out/status"
