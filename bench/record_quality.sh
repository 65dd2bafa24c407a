#!/usr/bin/env bash
# record_quality.sh VIDEO LOSSLESS - the PSNR of a shared capture (.mp4, .webm) against the
# lossless one (.mkv) of the same show, in RGB as a player shows it, at every refresh: a
# frame that lasts several refreshes counts once for each. Record both with the same options
# but the name.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: record_quality.sh VIDEO LOSSLESS" >&2; exit 2; }
# Each file's first frame is at 0 (a WebM starts both streams late by the Opus delay).
pair='setpts=PTS-STARTPTS,fps=25175000/359200,format=rgb24'
ffmpeg -nostdin -hide_banner -v info -i "file:$1" -i "file:$2" \
    -lavfi "[0:v]$pair[a];[1:v]$pair[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*\(PSNR .*\)/\1/p'
