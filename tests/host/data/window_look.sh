#!/bin/bash
# window_look.sh TAVREL OUT - run under xvfb-run in a folder with the data files: plays the
# show in a window from 9.5 s, pauses and steps one refresh, saves it with F12 and as the
# screen shows it, switches to the vga look with L and saves it again, then ends with Esc,
# writing what it saw to OUT.
set -u
tavrel=$1
out=$2
"$tavrel" --from 9.5 > "$out/stdout" 2> "$out/stderr" &
pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^tavrel' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window" > "$out/failure"; kill "$pid"; exit 1; }
# Each key, then the title once the window has answered (it changes), or after 10 s.
title_after() {
    local before
    before=$(xdotool getwindowname "$window")
    xdotool key --window "$window" "$1"
    for _ in $(seq 100); do
        sleep 0.1
        [ "$(xdotool getwindowname "$window")" != "$before" ] && break
    done
    xdotool getwindowname "$window" > "$out/$2"
}
title_after space paused
title_after period stepped
title_after F12 sharp_saved
import -window "$window" "PNG24:$out/sharp_seen.png"
title_after l look
title_after F12 vga_saved
title_after space playing
# Esc ends the show at its next checkpoint; a window that stays on the credits ends at a
# second Esc.
xdotool keydown --window "$window" Escape
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && xdotool key --window "$window" Escape
wait "$pid"
echo $? > "$out/status"
