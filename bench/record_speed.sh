#!/usr/bin/env bash
# record_speed.sh [RUNS] [FORMAT...] - how much faster than the show --record is: the whole
# show at the default size, RUNS times (3) for each format (mkv mp4 webm), with the wall
# time, the ratio against the show's length, the CPU time, the peak memory and the most
# threads of tavrel (the encoders' own among them).
# Needs a Release build in build/ (or the program to measure in TAVREL). The machine's load is
# printed before and after: on a busy machine the figures say little.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tavrel="${TAVREL:-$top/build/bin/tavrel}"
data="$top/build/data"
runs=${1:-3}
shift || true
formats=("$@")
[ ${#formats[@]} -eq 0 ] && formats=(mkv mp4 webm)
[ -x "$tavrel" ] || { echo "record_speed: build first (scripts/build.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "record_speed: needs /usr/bin/time (Debian package time)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
printf '%-5s %8s %8s %7s %7s %8s %9s %8s\n' format run wall ratio cpu "rss MB" "file MB" threads
for format in "${formats[@]}"; do
    ratios=()
    for run in $(seq "$runs"); do
        out="$scratch/show.$format"
        (cd "$data" && exec /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" \
            "$tavrel" --record "$out" --force >/dev/null 2>"$scratch/err") &
        timer=$!
        threads=0
        while kill -0 "$timer" 2>/dev/null; do
            for task in /proc/$(pgrep -P "$timer" | head -n 1)/task; do
                [ -d "$task" ] || continue
                count=$(ls "$task" | wc -l)
                [ "$count" -gt "$threads" ] && threads=$count
            done
            sleep 0.5
        done
        wait "$timer" || { cat "$scratch/err" >&2; exit 1; }
        read -r wall user system rss_kb <"$scratch/time"
        show=$(sed -n 's/.*the show ended at \([0-9.]*\) s.*/\1/p' "$scratch/err")
        ratio=$(awk -v s="$show" -v w="$wall" 'BEGIN { printf "%.2f", s / w }')
        ratios+=("$ratio")
        printf '%-5s %8s %7ss %6sx %6ss %8d %9d %8d\n' "$format" "$run" "$wall" "$ratio" \
            "$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.1f", u + s }')" \
            $((rss_kb / 1024)) $(($(stat -c %s "$out") / 1000000)) "$threads"
    done
    sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
    best=$(echo "$sorted" | tail -n 1)
    median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
    echo "$format: ${best}x at the shortest time, ${median}x at the median"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
