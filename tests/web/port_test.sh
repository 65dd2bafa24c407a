#!/usr/bin/env bash
# port_test.sh - scripts/web on a port that is taken, or not a port: one line saying so and a
# non-zero status, before anything is installed or built.
#   port_test.sh SCRIPTS_WEB
set -euo pipefail
web_script=$1
scratch=$(mktemp -d)
holder=
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# Something else holds a port; it says which once it listens.
mkfifo "$scratch/said"
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
print(s.getsockname()[1], flush=True)
while True: time.sleep(3600)' > "$scratch/said" &
holder=$!
read -r taken < "$scratch/said"

failures=0
expect() {  # expect STATUS PATTERN ARGS...: the status and the one line on stderr
    local status=$1 pattern=$2
    shift 2
    local got=0
    "$web_script" "$@" > "$scratch/out" 2> "$scratch/err" || got=$?
    local lines
    lines=$(wc -l < "$scratch/err")
    if [ "$got" -ne "$status" ] || [ "$lines" -ne 1 ] || ! grep -Eq "$pattern" "$scratch/err" ||
            [ -s "$scratch/out" ]; then
        echo "FAILED: scripts/web $*: status $got (wanted $status), stderr:" >&2
        cat "$scratch/err" >&2
        failures=$((failures + 1))
    fi
}

expect 1 "^port $taken is in use; try scripts/web --port [0-9]+\$" --port "$taken"
expect 1 "^port $taken is in use; try scripts/web --port [0-9]+\$" "--port=$taken"
expect 2 "not \"eighty\"" --port eighty
expect 2 "not \"70000\"" --port 70000
expect 2 "^usage: scripts/web" --port
expect 2 "^usage: scripts/web" --serve-forever
[ "$failures" -eq 0 ] && echo "scripts/web refuses taken ports and bad port numbers in one line"
exit "$failures"
