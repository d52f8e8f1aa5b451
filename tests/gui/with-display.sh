#!/usr/bin/env bash
# Runs a GUI test program on a virtual X display of its own, so that no other test's window takes
# its keyboard focus or its clicks when tests run together:
#   with-display.sh [first-display-number] program [arguments]
# The display is the first free one from that number on (99 when not given); CTest gives every
# test its own number, so that tests started together do not race for one. Without xvfb-run the
# program runs on the current display.
first=99
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    first="$1"
    shift
fi
if command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -n "$first" -s "-screen 0 1920x1200x24" "$@"
fi
exec "$@"
