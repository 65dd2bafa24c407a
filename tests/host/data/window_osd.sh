#!/bin/bash
# window_osd.sh TAVREL OUT - run under xvfb-run on a 1920 x 1080 screen, in a folder with the
# data files, with SDL's disk sound driver writing OUT/sound.raw: a panel takes the top 40
# lines; the show plays in a window, M mutes and unmutes it, Space pauses, F12 saves the
# picture, ? shows the help, four seeks and Home power on afresh, and Esc ends the show.
# Every step waits for what the window does (its title, its picture, its sound file), never
# for a fixed time; what it saw goes to OUT.
set -u
tavrel=$1
out=$2
pid=""

. "$(dirname "$0")/window_waits.sh"

# A window manager's panel along the top: what SDL reads as the usable area (the server
# runs with -noreset, or it would forget this as xprop leaves).
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 40, 1920, 1040" ||
    fail "cannot set the work area"

"$tavrel" --exit-at-end > "$out/stdout" 2> "$out/stderr" &
pid=$!
window=$(timeout 60 xdotool search --sync --name '^tavrel' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window"
xwininfo -id "$window" > "$out/geometry"

title() { xdotool getwindowname "$window"; }
title_is() { [ "$(title)" = "$1" ]; }
title_has() { [[ "$(title)" == *"$1"* ]]; }

sound_size() { stat -c %s "$out/sound.raw" 2>/dev/null || echo 0; }
# Something other than silence in the sound file from byte OFFSET on.
sound_after() { [ "$(tail -c +$(($1 + 1)) "$out/sound.raw" | tr -d '\0' | head -c 1 | wc -c)" = 1 ]; }
grown_past() { [ "$(sound_size)" -ge "$1" ]; }

# The window's picture as it is now: OUT/NAME.ppm.
grab() { import -window "$window" "PPM:$out/$1.ppm"; }
# The picture has stopped changing: two grabs in a row are the same.
still() {
    grab "$1.next"
    cmp -s "$out/$1.ppm" "$out/$1.next.ppm" && return 0
    mv "$out/$1.next.ppm" "$out/$1.ppm"
    return 1
}
settle() {
    grab "$1"
    wait_for "a still picture ($1)" still "$1"
    convert "PPM:$out/$1.ppm" "PNG24:$out/$1.png"
}
differs_from() {
    grab "$2"
    ! cmp -s "$out/$1.ppm" "$out/$2.ppm"
}

# The music plays; M silences the device while the show goes on, and M again brings it back.
BYTES_A_SECOND=180000  # 45000 Hz, 16-bit stereo
wait_for "the music" sound_after 0
muted_at=$(sound_size)
xdotool key --window "$window" m
echo "$muted_at" > "$out/muted_at"
wait_for "1.5 s of sound after muting" grown_past $((muted_at + BYTES_A_SECOND * 3 / 2))
unmuted_at=$(sound_size)
xdotool key --window "$window" m
echo "$unmuted_at" > "$out/unmuted_at"
wait_for "sound after unmuting" sound_after "$unmuted_at"

refresh() { title | sed -n 's/.*paused at .*, refresh \([0-9]*\).*/\1/p'; }
refresh_is_not() { local now; now=$(refresh); [ -n "$now" ] && [ "$now" != "$1" ]; }
# seek KEY: waits for the paused title to name another refresh.
seek() {
    local before
    before=$(refresh)
    xdotool key --window "$window" "$1"
    wait_for "the seek of $1" refresh_is_not "$before"
}

# Paused: the pause sign and the bar over the picture. A step shows a refresh made in virtual
# time, as a headless run makes it whatever the load, and F12 saves that picture alone.
xdotool key --window "$window" space
wait_for "the paused title" title_has "paused at"
title > "$out/paused_title"
settle paused
seek period
title > "$out/stepped_title"
settle stepped
xdotool key --window "$window" F12
wait_for "the screenshot" title_has "screenshot saved as"

# The help over the paused picture, and gone again.
xdotool key --window "$window" question
wait_for "the help" differs_from stepped help
settle help
xdotool key --window "$window" question

# Three seeks more; then Home plays again from power-on.
for key in Right Left period; do seek "$key"; done
xdotool key --window "$window" Home
wait_for "playing again" title_is tavrel

xdotool keydown --window "$window" Escape
wait "$pid"
echo $? > "$out/status"
