#!/bin/bash
# window_signals.sh TAVREL OUT SIGNAL... - run under xvfb-run: plays the show in a window and,
# once the window is up, sends it the signals one right after the other, writing its output
# and status to OUT.
set -u
tavrel=$1
out=$2
shift 2
"$tavrel" > "$out/stdout" 2> "$out/stderr" &
pid=$!
for _ in $(seq 50); do
    [ -n "$(xdotool search --name '^tavrel' 2>/dev/null)" ] && break
    sleep 0.1
done
sleep 1
for signal in "$@"; do kill "-$signal" "$pid"; done
wait "$pid"
echo $? > "$out/status"
