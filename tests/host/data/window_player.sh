#!/bin/bash
# window_player.sh TAVREL OUT SCENARIO [OPTION...] - run under xvfb-run in a folder with the
# data files: plays the show in a window with the options and drives its player with keys, as
# SCENARIO says, writing what it saw to OUT (titles, output, status). Every step waits for what
# the window does (its title), never for a fixed time.
#   close-paused  pause, three jumps on at once, then Q while paused
#   past-end      pause; Page Down past the end: the window stays on the last refresh; Left;
#                 Page Down to the end again; Esc
#   failed-seek   the picture file goes; a jump's fresh run fails; Q
#   from          Space as soon as the window is up
#   storm         10,000 random player keys as fast as they go, then Q
#   rounds        paused, 25 jumps on and back (50 power-ons), the memory at 5 and 25; Q
set -u
tavrel=$1
out=$2
scenario=$3
shift 3
pid=""

WAIT_SECONDS=120
. "$(dirname "$0")/window_waits.sh"

"$tavrel" "$@" > "$out/stdout" 2> "$out/stderr" &
pid=$!
window=$(timeout 60 xdotool search --sync --name '^tavrel' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window"

title() { xdotool getwindowname "$window" 2>/dev/null; }
title_has() { [[ "$(title)" == *"$1"* ]]; }
refresh() { title | sed -n 's/.*paused at .*, refresh \([0-9]*\).*/\1/p'; }
refresh_is() { [ "$(refresh)" = "$1" ]; }
press() { xdotool key --window "$window" --delay 0 "$@"; }
memory_kb() { sed -n "s/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$pid/status"; }

case "$scenario" in
close-paused)
    press space
    wait_for "the pause" title_has "paused at"
    title > "$out/paused"
    target=$(($(refresh) + 3 * 350))
    press Right Right Right
    wait_for "three jumps" refresh_is "$target"
    title > "$out/jumped"
    press q
    ;;
past-end)
    press space
    wait_for "the pause" title_has "paused at"
    title > "$out/paused"
    press Next
    wait_for "the end" title_has "the end"
    title > "$out/end"
    back=$(($(refresh) - 350))
    press Left
    wait_for "the jump back" refresh_is "$back"
    title > "$out/back"
    press Next
    wait_for "the end again" title_has "the end"
    press Escape
    ;;
failed-seek)
    press space
    wait_for "the pause" title_has "paused at"
    rm tavrel01.pcx
    press Right
    wait_for "the end of the run that failed" title_has "(Esc or Q closes)"
    title > "$out/end"
    press q
    ;;
from)
    press space
    wait_for "the pause" title_has "paused at"
    title > "$out/paused"
    press q
    ;;
storm)
    RANDOM=17
    keys=(space period comma Right Left Next Prior Home)
    for _ in $(seq 20); do
        batch=()
        for _ in $(seq 500); do batch+=("${keys[RANDOM % ${#keys[@]}]}"); done
        press "${batch[@]}"
    done
    press q
    ;;
rounds)
    press space
    wait_for "the pause" title_has "paused at"
    start=$(refresh)
    for round in $(seq 25); do
        press Right
        wait_for "the jump on in round $round" refresh_is $((start + 350))
        press Left
        wait_for "the jump back in round $round" refresh_is "$start"
        [ "$round" = 5 ] && memory_kb > "$out/memory_5"
        [ "$round" = 25 ] && memory_kb > "$out/memory_25"
    done
    press q
    ;;
*)
    fail "no scenario $scenario"
    ;;
esac
wait "$pid"
echo $? > "$out/status"
