#!/usr/bin/env bash
# present_cpu.sh [TAVREL] - the window's processor time while it plays the fire, under Xvfb
# with Mesa's llvmpipe (no GPU): the OpenGL presenter against SDL's renderer, each look, at
# 1280 x 960 and 1600 x 1200. Prints the README's Markdown table, headed by the date, the
# machine and its load: percent of one core, over 6 s of wall time from 2 s after the window
# opened. Run it on an idle machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tavrel=${1:-$top/build/bin/tavrel}
data="$top/build/data"
SETTLE_S=2
MEASURE_S=6

# Inside xvfb-run: one run, printing the percentage.
if [ "${PRESENT_CPU_INNER:-}" = 1 ]; then
    cd "$data"
    "$tavrel" --from 9 --look "${LOOK:?set by the outer run}" > /dev/null 2>&1 &
    pid=$!
    sleep "$SETTLE_S"
    ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
    before=$(ticks)
    sleep "$MEASURE_S"
    after=$(ticks)
    kill "$pid" 2>/dev/null || true
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo $(( (after - before) * 100 / $(getconf CLK_TCK) / MEASURE_S ))
    exit 0
fi

load_before=$(cut -d' ' -f1 /proc/loadavg)
rows=("| window | presenter | sharp | vga |" "|---|---|---|---|")
for sizes in "1280x1024 1280x960" "1920x1400 1600x1200"; do
    read -r screen window <<< "$sizes"
    for presenter in opengl sdl; do
        row="| $window | $presenter |"
        for look in sharp vga; do
            if [ "$presenter" = sdl ] && [ "$look" = vga ]; then
                row="$row - |"
                continue
            fi
            renderer=""
            [ "$presenter" = sdl ] && renderer=sdl
            percent=$(PRESENT_CPU_INNER=1 LOOK=$look TAVREL_RENDERER=$renderer \
                      SDL_AUDIODRIVER=dummy \
                      xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$tavrel")
            row="$row $percent% |"
        done
        rows+=("$row")
    done
done
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores of $(sed -n 's/^model name\s*: //p' \
    /proc/cpuinfo | head -n 1), load average $load_before before and" \
    "$(cut -d' ' -f1 /proc/loadavg) after, under Xvfb with" \
    "$(xvfb-run -a glxinfo -B 2>/dev/null | sed -n 's/^OpenGL renderer string: //p' | head -n 1)" \
    "(\`bench/present_cpu.sh\`):"
echo
printf '%s\n' "${rows[@]}"
