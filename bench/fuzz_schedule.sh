#!/usr/bin/env bash
# fuzz_schedule.sh [SECONDS] [HARNESS] - one harness (kit unless told) run for that many seconds
# (20 unless told) from two copies of the same corpus (build-fuzz/corpus/HARNESS and the
# seeds), once as libFuzzer schedules by default and once with -entropic_scale_per_exec_time=1,
# as scripts/fuzz runs it. Prints a Markdown table, headed by the date and the load, of the
# inputs run, the rate and the coverage points and features reached. Needs the harnesses built
# by scripts/fuzz; nothing is added to build-fuzz/corpus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
harness=${2:-kit}
build="$top/build-fuzz"
program="$build/bin/${harness}_fuzz"
[ -x "$program" ] || { echo "fuzz_schedule: no $program: run scripts/fuzz first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| scheduling | inputs in $seconds s | a second | coverage points | features |"
echo "|---|---|---|---|---|"
for scale in 0 1; do
    rm -rf "$work/corpus"
    mkdir -p "$work/corpus"
    [ -d "$build/corpus/$harness" ] && cp -r "$build/corpus/$harness/." "$work/corpus/"
    inputs=("$work/corpus" "$build/fuzz-seeds/$harness")
    [ -d "$top/fuzz/regressions/$harness" ] && inputs+=("$top/fuzz/regressions/$harness")
    "$program" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -entropic_scale_per_exec_time="$scale" -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="$work/" "${inputs[@]}" 2>"$work/log" || true
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1)
    coverage=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
    features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
    name=$([ "$scale" = 1 ] && echo "by time (scripts/fuzz)" || echo "default")
    echo "| $name | ${runs:-?} | ${rate:-?} | ${coverage:-?} | ${features:-?} |"
done
