#!/usr/bin/env bash
# first_picture.sh - what a newcomer waits for: the README's first command, scripts/run, in a
# fresh clone (the packages installed already, no compiler cache) until the window shows its
# first picture; then the rest of the whole build (what scripts/test builds) in the same
# clone, for comparison. Prints a README table row with the date, the machine and its load.
# The processor time beside each wall time says what a machine busy with other work hides.
# Runs the window under Xvfb; needs xvfb-run, xdotool and ImageMagick (scripts/install-deps.sh)
# and /usr/bin/time (Debian package time).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$top" "$work/tavrel"
git -C "$work/tavrel" checkout -q "$(git -C "$top" rev-parse HEAD)"
load_before=$(cut -d' ' -f1 /proc/loadavg)

# Started in the clone under Xvfb; the window counts once a capture of it is not all black.
cat >"$work/watch.sh" <<'WATCH'
set -euo pipefail
start=$(date +%s.%N)
"$1/scripts/run" >"$2/run.out" 2>"$2/run.err" &
run=$!
while kill -0 "$run" 2>/dev/null; do
    id=$(xdotool search --onlyvisible --name '^tavrel' 2>/dev/null | head -n 1) || true
    if [ -n "$id" ]; then
        brightest=$(import -silent -window "$id" -format '%[fx:maxima]' info: 2>/dev/null) ||
            brightest=0
        if awk -v b="$brightest" 'BEGIN { exit !(b > 0) }'; then
            awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f\n", e - s }'
            # Reaped here, so that the build's processor time (counted to scripts/run, which
            # became tavrel) reaches /usr/bin/time.
            kill "$run"
            wait "$run" || true
            exit 0
        fi
    fi
    sleep 0.2
done
echo "scripts/run ended without a picture:" >&2
cat "$2/run.err" >&2
exit 1
WATCH
[ -x /usr/bin/time ] || { echo "first_picture: needs /usr/bin/time" >&2; exit 1; }
cpu() { awk '{ printf "%.0f", $1 + $2 }' "$1"; }  # user + system seconds
first_picture=$(env -u CMAKE_CXX_COMPILER_LAUNCHER SDL_AUDIODRIVER=dummy \
    /usr/bin/time -f '%U %S' -o "$work/run.time" \
    xvfb-run -a bash "$work/watch.sh" "$work/tavrel" "$work")
player_build=$(sed -n 's/^built in \([0-9]*\) s$/\1/p' "$work/run.err")
started=$SECONDS
/usr/bin/time -f '%U %S' -o "$work/rest.time" \
    cmake --build "$work/tavrel/build" -j "$(nproc)" >"$work/rest.log" 2>&1
rest=$((SECONDS - started))
run_cpu=$(cpu "$work/run.time")
rest_cpu=$(cpu "$work/rest.time")

echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores of $(sed -n 's/^model name\s*: //p' \
    /proc/cpuinfo | head -n 1), load average $load_before before and" \
    "$(cut -d' ' -f1 /proc/loadavg) after (\`bench/first_picture.sh\`):"
echo
echo "| fresh clone, packages installed | wall time | processor time |"
echo "|---|---|---|"
echo "| \`scripts/run\` to the window's first picture | $first_picture s (building the player: $player_build s) | $run_cpu s |"
echo "| the whole build, as \`scripts/test\` makes it | $((player_build + rest)) s ($rest s more) | $((run_cpu + rest_cpu)) s |"
