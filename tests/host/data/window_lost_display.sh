#!/bin/bash
# window_lost_display.sh TAVREL OUT - starts an X server of its own, plays the show in a window
# on it and, once the window is up and its sound device plays, stops the server; writes the
# program's output and status to OUT.
set -u
tavrel=$1
out=$2
pid=""
. "$(dirname "$0")/window_waits.sh"

exec 4> "$out/display"
Xvfb -displayfd 4 -nolisten tcp > /dev/null 2>&1 &
server=$!
# The server goes however the script ends; stopping it early is the test.
trap 'kill "$server" 2>/dev/null' EXIT
wait_for "the X server" test -s "$out/display"
export DISPLAY=":$(head -n 1 "$out/display")"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/sound.raw" \
    "$tavrel" > "$out/stdout" 2> "$out/stderr" &
pid=$!
timeout 60 xdotool search --sync --name '^tavrel' > /dev/null 2>&1 || fail "no window"
# A tenth of a second of sound (45000 Hz, 16-bit stereo).
sound_played() { [ "$(stat -c %s "$out/sound.raw" 2>/dev/null || echo 0)" -ge 18000 ]; }
wait_for "a tenth of a second of sound" sound_played
kill "$server"
wait "$pid"
echo $? > "$out/status"
