#!/usr/bin/env bash
# build.sh [--sanitize | --thread | --clang | --player | --installable] - installs what the
# project needs and builds it, with the data files; --thread builds with ThreadSanitizer;
# --clang with clang++-14 instead of g++ (build-clang/); --player builds only what the run
# command plays (the program, the intro's module, tavrel-setup and the data files),
# --installable that and what an installation adds (manual pages, icon), each printing one
# line a step and keeping the compiler's output in build/build.log. Prints the build folder on
# its last line. Warnings are errors here, as in CI.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

build="$top/build"
options=(-DCMAKE_BUILD_TYPE=Release -DTAVREL_WERROR=ON)
target=all
if [ "${1:-}" = "--sanitize" ]; then
    build="$top/build-sanitize"
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=ON -DTAVREL_WERROR=ON)
elif [ "${1:-}" = "--thread" ]; then
    build="$top/build-thread"
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=thread -DTAVREL_WERROR=ON)
elif [ "${1:-}" = "--clang" ]; then
    build="$top/build-clang"
    options+=(-DCMAKE_CXX_COMPILER=clang++-14)
elif [ "${1:-}" = "--player" ]; then
    target=player
elif [ "${1:-}" = "--installable" ]; then
    target=installable
fi

if [ "$target" = all ]; then
    "$top/scripts/install-deps.sh" >&2
    cmake -S "$top" -B "$build" "${options[@]}" >&2
    cmake --build "$build" -j "$(nproc)" >&2
    echo "$build"
    exit 0
fi

# The short form: each step on one line, the build's progress on one line that a terminal
# rewrites in place; everything the tools said goes to the log, which a failure names.
mkdir -p "$build"
log="$build/build.log"
: >"$log"
started=$SECONDS
step() {  # step DESCRIPTION COMMAND...: runs the command into the log
    local description=$1
    shift
    printf '%s\n' "$description" >&2
    if ! "$@" >>"$log" 2>&1; then
        echo "build.sh: $description failed; the whole output is in $log; its last lines:" >&2
        grep -E 'error|Error|failed' "$log" | tail -n 15 >&2 || tail -n 15 "$log" >&2
        exit 1
    fi
}
progress() {  # "[ 42%]" lines of the build to one progress line
    local line percent shown=""
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        [[ $line =~ ^\[\ *([0-9]+)%\] ]] || continue
        percent=${BASH_REMATCH[1]}
        [ "$percent" = "$shown" ] && continue
        shown=$percent
        if [ -t 2 ]; then printf '\rbuilding: %3s%%' "$percent" >&2; fi
    done
    if [ -t 2 ]; then printf '\n' >&2; fi
}
step "checking the packages (scripts/install-deps.sh)" "$top/scripts/install-deps.sh"
step "configuring $build" cmake -S "$top" -B "$build" "${options[@]}"
[ -t 2 ] || echo "building $target (tavrel, its intro, tavrel-setup, the data files)" >&2
if ! cmake --build "$build" --target "$target" -j "$(nproc)" 2>&1 | progress; then
    echo "build.sh: building $target failed; the whole output is in $log; its errors:" >&2
    grep -E 'error|Error' "$log" | tail -n 15 >&2 || tail -n 15 "$log" >&2
    exit 1
fi
echo "built in $((SECONDS - started)) s" >&2
echo "$build"
