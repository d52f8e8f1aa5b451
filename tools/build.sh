#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into build/.
# Usage: tools/build.sh [--run]   (--run starts the app afterwards)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
if [ "${1:-}" = "--run" ]; then
    exec build/app/trimwell
fi
