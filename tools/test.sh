#!/usr/bin/env bash
# Installs what is missing, builds, runs a short bounded fuzz of the readers, then every test
# (GUI tests under a virtual X display).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
# The fuzz smoke fails on a crash, a hang or a leak; its full output stays in build-fuzz/fuzz.log.
mkdir -p build-fuzz
if ! tools/fuzz.sh 45 > build-fuzz/fuzz.log 2>&1; then
    tail -n 60 build-fuzz/fuzz.log
    echo "fuzz smoke FAILED (build-fuzz/fuzz.log)"
    exit 1
fi
grep -E "^Done [0-9]+ runs" build-fuzz/fuzz.log || true
cd build
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j"$(nproc)"
