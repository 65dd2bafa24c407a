#!/bin/bash
# window_look.sh TAVREL OUT - run under xvfb-run in a folder with the data files: plays the
# show in a window from 9.5 s, pauses and steps one refresh, saves it with F12 and as the
# screen shows it, switches to the vga look with L and saves it again, then ends with Esc,
# writing what it saw to OUT. Each step waits for the window's answer (its title changes).
set -u
tavrel=$1
out=$2
pid=""
. "$(dirname "$0")/window_waits.sh"

"$tavrel" --from 9.5 --exit-at-end > "$out/stdout" 2> "$out/stderr" &
pid=$!
window=$(timeout 60 xdotool search --sync --name '^tavrel' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window"

# Each key, then the title once the window has answered it.
title_after() {
    local before
    before=$(xdotool getwindowname "$window")
    xdotool key --window "$window" "$1"
    title_changed() { [ "$(xdotool getwindowname "$window")" != "$before" ]; }
    wait_for "the window's answer to $1" title_changed
    xdotool getwindowname "$window" > "$out/$2"
}
title_after space paused
title_after period stepped
title_after F12 sharp_saved
import -window "$window" "PNG24:$out/sharp_seen.png"
title_after l look
title_after F12 vga_saved
title_after space playing
xdotool keydown --window "$window" Escape
wait "$pid"
echo $? > "$out/status"
