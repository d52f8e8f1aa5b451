#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (GUI tests under a virtual X display).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
(cd build && xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j"$(nproc)")
# A short, bounded fuzz run of the readers: fails on a crash, a hang or a leak.
tools/fuzz.sh 45
