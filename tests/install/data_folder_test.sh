#!/usr/bin/env bash
# data_folder_test.sh BUILD - where an installed tavrel takes its data from, as a table of
# cases run from scratch folders: the current folder first, as under DOS (one holding only some
# of the files still wins, and the intro names the one it misses), the installed data folder
# when the current one holds none, and --data DIR; outputs always land where tavrel started.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || {
    cat "$work/install.log"
    exit 1
}
tavrel="$work/prefix/bin/tavrel"
installed="$work/prefix/share/tavrel"
TO=1  # seconds of the show: the title is up by then

# The frames of the build's own program, reading the build's data, to compare with.
"$build/bin/tavrel" --data "$build/data" --frames "$work/reference" --to $TO >/dev/null 2>&1
reference=$(cd "$work/reference" && sha256sum frame-*.png)

mkdir -p "$work/some" "$work/all" "$work/nested/data"
cp "$installed"/{tavrel01.pcx,D3_200.pcx,MSE.CFG,SB16.MSE} "$work/some/"
cp "$installed"/* "$work/all/"
cp "$installed"/* "$work/nested/data/"

failed=0
# folder | arguments | status | text the output must hold | text it must not | frames
while IFS='|' read -r folder arguments status says not_says frames; do
    [ -n "$folder" ] || continue
    case_name="in $folder: tavrel $arguments"
    mkdir -p "$work/$folder"
    # shellcheck disable=SC2086 # the arguments are split on purpose
    # What the intro prints goes to stdout, the program's own lines to stderr: both are read.
    (cd "$work/$folder" && "$tavrel" $arguments --to $TO) >"$work/err" 2>&1 && got=0 || got=$?
    problems=()
    [ "$got" = "$status" ] || problems+=("status $got, not $status")
    if [ -n "$says" ] && ! grep -qF -- "${says//PREFIX/$work/prefix}" "$work/err"; then
        problems+=("no \"$says\"")
    fi
    if [ -n "$not_says" ] && grep -qF -- "$not_says" "$work/err"; then
        problems+=("it says \"$not_says\"")
    fi
    if [ "$frames" = same ]; then
        if [ "$(cd "$work/$folder/frames" 2>/dev/null && sha256sum frame-*.png)" != "$reference" ]; then
            problems+=("its frames are not the build's (or not in $folder/frames)")
        fi
    elif compgen -G "$work/$folder/frames/*.png" >/dev/null; then
        problems+=("it wrote frames")
    fi
    # Nothing may land in a data folder.
    if [ -e "$installed/frames" ] || [ -e "$work/nested/data/frames" ]; then
        problems+=("frames in a data folder")
    fi
    rm -rf "$work/$folder/frames"
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAILED $case_name: ${problems[*]}"
        sed 's/^/    /' "$work/err"
        failed=1
    else
        echo "ok     $case_name"
    fi
done <<'CASES'
empty|--frames frames|0|playing from PREFIX/share/tavrel||same
all|--frames frames|0||playing from|same
some|--frames frames|1|Can't find the file LUMACOR.GDM|playing from|
nested|--data data --frames frames|0||playing from|same
empty2|--data ../nested/data --frames frames|0||playing from|same
some|--data ../all --frames frames|0||playing from|same
empty3|--data nowhere --frames frames|1|--data nowhere: there is no such folder||
empty4|--data ../some --frames frames|1|Can't find the file LUMACOR.GDM||
CASES
exit "$failed"
