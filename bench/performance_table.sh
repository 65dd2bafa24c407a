#!/usr/bin/env bash
# performance_table.sh [RUNS] - the README's Performance table, measured now: fire_bench's
# steps (the median processor time of RUNS repetitions, 7 unless told) and show_bench's whole
# show (RUNS processes, one show each), printed as the README's Markdown with the date, the
# machine and its load. Needs a Release build in build/ with the benchmarks (scripts/build.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/bin"
runs=${1:-7}
for program in fire_bench show_bench; do
    [ -x "$bin/$program" ] || { echo "performance_table: build $program first" >&2; exit 1; }
done
load_before=$(cut -d' ' -f1 /proc/loadavg)

# name -> "microseconds pixels-per-second" from the medians of the repetitions.
fire=$("$bin/fire_bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | awk -F, '$1 ~ /_median"$/ {
        name = $1; gsub(/"|_median/, "", name); print name, $4, $7 }')
field() { awk -v n="$1" -v f="$2" '$1 == n { print $f }' <<<"$fire"; }
row() {  # row NAME DESCRIPTION
    printf '| %s | %.1f µs (%.1f G pixels/s) |\n' "$2" "$(field "$1" 2)" \
        "$(awk -v r="$(field "$1" 3)" 'BEGIN { print r / 1e9 }')"
}
shows=()
for _ in $(seq "$runs"); do
    shows+=("$("$bin/show_bench" --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR == 2 { print $4, $11 }')")
done
show_range=$(printf '%s\n' "${shows[@]}" | sort -n | awk '
    NR == 1 { low = $1; play = $2 } { high = $1 }
    END { printf "%.1f s of show in %.0f to %.0f ms of processor time: %.0f to %.0f times faster than it plays",
                 play, low, high, play * 1000 / high, play * 1000 / low }')
plain=$(field BM_FireStepPlain 2)
shipped=$(field BM_FireStepShipped/0 2)

echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores of $(sed -n 's/^model name\s*: //p' \
    /proc/cpuinfo | head -n 1), load average $load_before before and" \
    "$(cut -d' ' -f1 /proc/loadavg) after, Release build (\`bench/performance_table.sh\`):"
echo
echo "| what | result |"
echo "|---|---|"
row BM_FireStepPlain "one fire frame, plain byte-by-byte step"
printf '| one fire frame, shipped step (its choice of vectors at run time) | %.1f µs (%.1f G pixels/s): %.0f times faster |\n' \
    "$shipped" "$(awk -v r="$(field BM_FireStepShipped/0 3)" 'BEGIN { print r / 1e9 }')" \
    "$(awk -v p="$plain" -v s="$shipped" 'BEGIN { print p / s }')"
row BM_FireStepShipped/128 "the same step with 128-bit vectors (SSE2)"
row BM_FireStepShipped/256 "the same step with 256-bit vectors (AVX2)"
row BM_FireStepShipped/512 "the same step with 512-bit vectors (AVX-512)"
echo "| the whole show headless, no output | $show_range |"
