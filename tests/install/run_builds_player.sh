#!/usr/bin/env bash
# run_builds_player.sh SOURCE - scripts/run --version in a fresh clone of SOURCE builds the
# program, its intro module, tavrel-setup and the data files, and none of the tests,
# benchmarks or fuzzing replays: what was built is read from CMake's own "Built target" lines.
set -euo pipefail
source_dir=$1
commit=$(git -C "$source_dir" rev-parse HEAD 2>/dev/null) || {
    echo "run_builds_player: $source_dir is not a git checkout; skipped"
    exit 77
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-checkout "$source_dir" "$work/tavrel"
git -C "$work/tavrel" checkout -q "$commit"
# A compiler cache, where there is one, only makes the clone's build faster.
if command -v ccache >/dev/null; then export CMAKE_CXX_COMPILER_LAUNCHER=ccache; fi

"$work/tavrel/scripts/run" --version >"$work/out" 2>"$work/err" || {
    cat "$work/err"
    echo "run_builds_player: scripts/run --version failed"
    exit 1
}
failed=0
version=$(cat "$work/out")
[[ $version == "tavrel "* ]] || { echo "the version line is \"$version\""; failed=1; }
lines=$(wc -l <"$work/err")
if [ "$lines" -gt 6 ]; then
    echo "scripts/run printed $lines lines while building:"
    cat "$work/err"
    failed=1
fi

build="$work/tavrel/build"
built=$(sed -n 's/^\[ *[0-9]*%\] Built target \(.*\)$/\1/p' "$build/build.log" | sort -u)
for wanted in tavrel tavrel_intro tavrel-setup tavrel_data; do
    grep -qx "$wanted" <<<"$built" || { echo "$wanted was not built"; failed=1; }
done
# Everything for the tests, the benchmarks and the fuzzing: none of it may have been built.
others=$(make -C "$build" help | sed -n 's/^\.\.\. //p' |
         grep -E '_tests$|_bench$|_replay$|^refresh_hashes$|^cp437_from_unifont$|fuzz|test_common' ||
         true)
if [ "$(wc -l <<<"$others")" -lt 5 ]; then
    echo "found only these test, benchmark and fuzzing targets: $others"
    failed=1
fi
for other in $others; do
    grep -qx "$other" <<<"$built" && { echo "$other was built"; failed=1; }
done
[ -x "$build/bin/tavrel" ] && [ -f "$build/data/lumacor.gdm" ] ||
    { echo "the program or the data files are missing"; failed=1; }
[ "$failed" -eq 0 ] && echo "run_builds_player: built only $(tr "\n" " " <<<"$built")"
exit "$failed"
