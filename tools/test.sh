#!/usr/bin/env bash
# Installs what is missing, builds, checks the include direction, the banned file calls, the
# formatting and that the core builds without GUI modules, runs a short bounded fuzz of the
# readers, then every test (GUI tests under a virtual X display), then the core's tests once more
# under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
tools/check-layers.sh
tools/check-banned-calls.sh
tools/check-format.sh
# The engine and the pipeline build alone, with no GUI module in the JUCE library (only that
# target; the compiler cache keeps it cheap).
cmake -S . -B build-core -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIMWELL_BUILD_APP=OFF \
    -DTRIMWELL_BUILD_TESTS=OFF -DTRIMWELL_BUILD_TOOLS=OFF > /dev/null
cmake --build build-core --target trimwell_core -j"$(nproc)" > build-core/build.log 2>&1 \
    || { tail -n 40 build-core/build.log; echo "the core without GUI modules does not build"; exit 1; }
echo "core without GUI modules: built"
# The fuzz smoke (18 s for each of the three targets) fails on a crash, a hang or a leak; its full
# output stays in build-fuzz/fuzz.log.
mkdir -p build-fuzz
if ! tools/fuzz.sh 54 > build-fuzz/fuzz.log 2>&1; then
    tail -n 60 build-fuzz/fuzz.log
    echo "fuzz smoke FAILED (build-fuzz/fuzz.log)"
    exit 1
fi
grep -E "^(fuzz target: |Done [0-9]+ runs)" build-fuzz/fuzz.log || true
cd build
../tests/gui/with-display.sh ctest --output-on-failure -j"$(nproc)"
cd ..
# The engine, the pipeline and their own tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak detection on, so a memory error or undefined behaviour fails
# like any test. The window and its tests stay out (only they need the GUI modules, and the X
# libraries' leaks are not ours); the same compiler cache serves this build on later runs.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIMWELL_SANITIZE=address \
      -DTRIMWELL_BUILD_APP=OFF -DTRIMWELL_BUILD_TOOLS=OFF > /dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions="$(pwd)/../tools/ubsan-suppressions.txt" \
    ctest --output-on-failure -j"$(nproc)"
