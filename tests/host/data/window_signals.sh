#!/bin/bash
# window_signals.sh TAVREL OUT SIGNAL... - run under xvfb-run: plays the show in a window and,
# once it plays (its sound device has played some of it), sends it the signals one right after
# the other, writing its output and status to OUT.
set -u
tavrel=$1
out=$2
shift 2
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/sound.raw" \
    "$tavrel" > "$out/stdout" 2> "$out/stderr" &
pid=$!
timeout 60 xdotool search --sync --name '^tavrel' > /dev/null 2>&1
# A tenth of a second of sound (45000 Hz, 16-bit stereo), or 60 s at the most.
for _ in $(seq 1200); do
    [ "$(stat -c %s "$out/sound.raw" 2>/dev/null || echo 0)" -ge 18000 ] && break
    sleep 0.05
done
for signal in "$@"; do kill "-$signal" "$pid"; done
wait "$pid"
echo $? > "$out/status"
