# window_waits.sh - sourced by the window's test scripts: fail and wait_for, which wait on
# what the window does (its title, its picture, its sound file), never for a fixed time.
# The script sets out (where the failure goes) and pid (the program to stop) before use;
# WAIT_SECONDS is how long a wait may take (60 unless set).

fail() {
    echo "$1" > "$out/failure"
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    exit 1
}

# wait_for WHAT COMMAND...: runs the command until it succeeds; gives up after WAIT_SECONDS.
wait_for() {
    local what=$1
    shift
    for _ in $(seq $((${WAIT_SECONDS:-60} * 20))); do
        "$@" && return 0
        sleep 0.05
    done
    fail "gave up waiting for $what"
}
