#!/bin/bash
# window_smoke.sh TAVREL OUT - run under xvfb-run in a folder with the data files: plays the
# show in a window, pauses it after about 2 s, steps and takes a screenshot, jumps, saves a
# screenshot with F12 and ends the show with Esc, writing what it saw to OUT.
set -u
tavrel=$1
out=$2
"$tavrel" --exit-at-end > "$out/stdout" 2> "$out/stderr" &
pid=$!
window=""
for _ in $(seq 50); do
    window=$(xdotool search --name '^tavrel' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window" > "$out/failure"; kill "$pid"; exit 1; }
# The sizes as the window manager-less server has them.
xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\): *//p' | tr '\n' ' ' > "$out/size"
sleep 2
# Each key, then the title once the player has answered (it changes), or after 5 s.
title_after() {
    local before
    before=$(xdotool getwindowname "$window")
    xdotool key --window "$window" "$1"
    for _ in $(seq 50); do
        sleep 0.1
        [ "$(xdotool getwindowname "$window")" != "$before" ] && break
    done
    sleep 0.2
    xdotool getwindowname "$window" > "$out/$2"
}
title_after space paused
title_after period stepped
import -window "$window" "PNG24:$out/stepped.png"
title_after Right jumped
title_after F12 screenshot
title_after space playing
xdotool keydown --window "$window" Escape
wait "$pid"
echo $? > "$out/status"
