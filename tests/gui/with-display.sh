#!/usr/bin/env bash
# Runs a GUI test program on a virtual X display of its own, so that no other test's window takes
# its keyboard focus or its clicks when tests run together:
#   with-display.sh program [arguments]
# The X server picks a free display number itself (-displayfd) and reports it once it accepts
# clients. xvfb-run -a is not used: it judges a number free by its lock file and starts its server
# afterwards, so runs started together (and the servers some tests start) can take the same number,
# and a program then runs on another test's display. Without Xvfb the program runs on the current
# display.
set -u
if ! command -v Xvfb >/dev/null; then
    exec "$@"
fi

scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$scratch"' EXIT

# The number ends with a line break once the server is ready; a server that never gets there
# (or ends) fails the test instead of hanging it.
for _ in $(seq 600); do
    if grep -q '^[0-9][0-9]*$' "$scratch/display" 2>/dev/null && [[ $(tail -c 1 "$scratch/display" | od -An -c) == *'\n'* ]]; then
        break
    fi
    if ! kill -0 "$server" 2>/dev/null; then
        cat "$scratch/log" >&2
        echo "with-display.sh: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^[0-9][0-9]*$' "$scratch/display"; then
    echo "with-display.sh: Xvfb reported no display within 60 seconds" >&2
    exit 1
fi

DISPLAY=":$(head -n 1 "$scratch/display")" "$@"
