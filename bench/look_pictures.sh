#!/usr/bin/env bash
# look_pictures.sh - the README's pictures of the two looks: the window test's F12 pictures
# of one refresh (sharp, then vga, at 1600 x 1200), cut to the same 480 x 360 pixels at full
# size, into docs/images/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
keep=$(mktemp -d)
trap 'rm -rf "$keep"' EXIT
TAVREL_KEEP_LOOK_PICTURES=$keep "$top/build/bin/host_tests" \
    --gtest_filter='WindowLook.*' > /dev/null
mkdir -p "$top/docs/images"
for look in sharp vga; do
    convert "$keep/look-$look.png" -crop 480x360+440+420 +repage "$top/docs/images/look-$look.png"
    echo "docs/images/look-$look.png"
done
