#!/usr/bin/env bash
# record_look_cost.sh [TAVREL] - what --look vga costs a --record: the same second of the
# fire (9.5 s to 10.5 s, 70 refreshes) recorded at 1600 x 1200 as .mkv with each look, its
# wall time and processor time (all threads, Mesa's included). Prints a Markdown table.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tavrel=${1:-$top/build/bin/tavrel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top"/build/data/* "$work"/
cd "$work"
echo "| look | wall s | processor s |"
echo "|---|---|---|"
for look in sharp vga; do
    /usr/bin/time -f "%e %U %S" -o times "$tavrel" --record "$look.mkv" --look "$look" \
        --from 9.5 --to 10.5 > /dev/null 2>&1
    read -r wall user system < times
    echo "| $look | $wall | $(echo "$user + $system" | bc) |"
done
