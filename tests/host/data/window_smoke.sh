#!/bin/bash
# window_smoke.sh TAVREL OUT - run under xvfb-run: plays the show in a window, pauses it after
# about 2 s, takes a screenshot, steps, jumps and ends it with Esc, writing what it saw to OUT.
set -u
tavrel=$1
out=$2
"$tavrel" > "$out/stdout" 2> "$out/stderr" &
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
# Each key, then a look at the title once the player has answered.
title_after() {
    xdotool key --window "$window" "$1"
    sleep 0.7
    xdotool getwindowname "$window" > "$out/$2"
}
title_after space paused
import -window "$window" "PNG24:$out/paused.png"
title_after period stepped
title_after Right jumped
title_after space playing
xdotool keydown --window "$window" Escape
wait "$pid"
echo $? > "$out/status"
