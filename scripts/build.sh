#!/usr/bin/env bash
# build.sh [--sanitize | --thread | --clang] - installs what the project needs and builds it,
# with the data files; --thread builds with ThreadSanitizer, --clang with clang++-14 instead of
# g++ (build-clang/). Prints the build folder on its last line.
# Warnings are errors here, as in CI.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

build="$top/build"
options=(-DCMAKE_BUILD_TYPE=Release -DTAVREL_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
    build="$top/build-sanitize"
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=ON -DTAVREL_WERROR=ON)
elif [ "${1:-}" = "--thread" ]; then
    build="$top/build-thread"
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=thread -DTAVREL_WERROR=ON)
elif [ "${1:-}" = "--clang" ]; then
    build="$top/build-clang"
    options+=(-DCMAKE_CXX_COMPILER=clang++-14)
fi

"$top/scripts/install-deps.sh" >&2
cmake -S "$top" -B "$build" "${options[@]}" >&2
cmake --build "$build" -j "$(nproc)" >&2
echo "$build"
