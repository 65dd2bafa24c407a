#!/usr/bin/env bash
# vector_widths.sh FIRE_OBJECT|"" [FIRE_BENCH_OBJECT] - each version of the fire pass uses the
# vectors it is named for (a compiler that ignores a target attribute or cannot vectorise the
# loop falls back to narrower ones silently), and the benchmark's plain step none at all.
set -euo pipefail
fire_object=$1
bench_object=${2:-}

# Prints how many instructions of the function use each register width: "zmm ymm xmm".
widths() {
    objdump -d --no-show-raw-insn -C "$1" | awk -v name="<$2(" '
        /^[0-9a-f]+ </ { inside = index($0, name) > 0; next }
        inside { z += /%zmm/; y += /%ymm/; x += /%xmm/ }
        inside { found = 1 }
        END { if (found) print z + 0, y + 0, x + 0; else print "missing" }'
}

failed=0
check() {  # check FUNCTION WIDTHS WANTED: WANTED is "zmm", "ymm", "xmm" or "none"
    local object=$1 function=$2 wanted=$3 zmm ymm xmm
    read -r zmm ymm xmm < <(widths "$object" "$function")
    if [ "$zmm" = missing ]; then
        echo "FAILED: no function $function in $object"; failed=1; return
    fi
    local ok=false
    case $wanted in
        zmm) [ "$zmm" -ge 16 ] && ok=true ;;
        ymm) [ "$ymm" -ge 16 ] && [ "$zmm" -eq 0 ] && ok=true ;;
        xmm) [ "$xmm" -ge 16 ] && [ "$ymm" -eq 0 ] && [ "$zmm" -eq 0 ] && ok=true ;;
        none) [ $((zmm + ymm)) -eq 0 ] && ok=true ;;
    esac
    # "none" still allows a few xmm: scalar code moves single bytes through them.
    if [ "$wanted" = none ] && $ok; then
        [ "$xmm" -lt 8 ] || ok=false
    fi
    echo "$function: $zmm zmm, $ymm ymm, $xmm xmm instructions (wanted: $wanted)"
    $ok || { echo "  FAILED: $function is not built with $wanted vectors"; failed=1; }
}

if [ -n "$fire_object" ] && [ "$(uname -m)" = x86_64 ]; then
    check "$fire_object" cool_rows_default xmm
    check "$fire_object" cool_rows_avx2 ymm
    check "$fire_object" cool_rows_avx512 zmm
fi
[ -z "$bench_object" ] || check "$bench_object" plain_fire_step none
exit $failed
