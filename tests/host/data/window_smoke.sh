#!/bin/bash
# window_smoke.sh TAVREL OUT - run under xvfb-run in a folder with the data files: plays the
# show in a window, pauses it after about 2 s, steps and takes a screenshot, jumps, saves a
# screenshot with F12 and ends the show with Esc, writing what it saw to OUT. Each step waits
# for what the window does (its title, the sound it has played), never for a fixed time.
set -u
tavrel=$1
out=$2
pid=""

. "$(dirname "$0")/window_waits.sh"

# SDL's disk driver plays the sound into a file at the device's own pace: its size says how
# long the show has been playing.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/sound.raw" \
    "$tavrel" --exit-at-end > "$out/stdout" 2> "$out/stderr" &
pid=$!
window=$(timeout 60 xdotool search --sync --name '^tavrel' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window"
# The sizes as the window manager-less server has them.
xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\): *//p' | tr '\n' ' ' > "$out/size"

BYTES_A_SECOND=180000  # 45000 Hz, 16-bit stereo
played_past() { [ "$(stat -c %s "$out/sound.raw" 2>/dev/null || echo 0)" -ge "$1" ]; }
wait_for "2 s of sound" played_past $((BYTES_A_SECOND * 2))

title() { xdotool getwindowname "$window"; }
title_is() { [ "$(title)" = "$1" ]; }
title_is_not() { [ "$(title)" != "$1" ]; }
title_has() { [[ "$(title)" == *"$1"* ]]; }
# key KEY NAME WANTED: presses the key, waits for a new title holding WANTED, keeps it as NAME.
key() {
    local before
    before=$(title)
    xdotool key --window "$window" "$1"
    wait_for "the title after $1" title_is_not "$before"
    wait_for "\"$3\" after $1" title_has "$3"
    title > "$out/$2"
}
key space paused "paused at"
key period stepped "paused at"
import -window "$window" "PNG24:$out/stepped.png"
key Right jumped "paused at"
key F12 screenshot "screenshot saved as"
xdotool key --window "$window" space
wait_for "playing" title_is tavrel
title > "$out/playing"
xdotool keydown --window "$window" Escape
wait "$pid"
echo $? > "$out/status"
