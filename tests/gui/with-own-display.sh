#!/usr/bin/env bash
# Runs a GUI test program on a virtual X display of its own, so that no other test's window takes
# its keyboard focus or its clicks. The first argument is the display number from which to look
# for a free one; give each test its own, so that tests started together do not race for one.
# Without xvfb-run the program runs on the current display.
first="$1"
shift
if command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -n "$first" -s "-screen 0 1920x1200x24" "$@"
fi
exec "$@"
