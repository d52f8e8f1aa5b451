#!/usr/bin/env bash
# Builds the reader fuzzer (clang, libFuzzer, AddressSanitizer, leak detection on) into build-fuzz/
# and runs it for the given number of seconds. The corpus grows in build-fuzz/fuzz-corpus; seeds
# (a few small valid files made by sox and flac) in build-fuzz/fuzz-seeds; crash inputs land in
# build-fuzz/fuzz-artifacts. Exits non-zero on a crash, a hang (an input taking over 30 s) or a leak.
# Usage: tools/fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTRIMWELL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j4 --target ReaderFuzzer

corpus=build-fuzz/fuzz-corpus
seeds=build-fuzz/fuzz-seeds
artifacts=build-fuzz/fuzz-artifacts
mkdir -p "$corpus" "$artifacts"

# The first byte of an input picks the extension: 0 ".wav", 1 ".aif", 2 ".flac".
if [ ! -d "$seeds" ]; then
    tmp=$(mktemp -d)
    mkdir -p "$seeds"
    sox -n -r 8000 -c 2 -b 16 "$tmp/s16.wav" synth 0.02 sine 440
    sox -n -r 8000 -c 1 -b 24 "$tmp/s24.wav" synth 0.02 sine 440
    sox -n -r 8000 -c 2 -e floating-point -b 32 "$tmp/f32.wav" synth 0.01 sine 440
    sox -n -r 8000 -c 2 -b 16 "$tmp/s16.aiff" synth 0.02 sine 440
    sox -n -r 8000 -c 1 -e floating-point -b 32 "$tmp/f32.aifc" synth 0.01 sine 440
    sox -n -r 8000 -c 2 -b 16 "$tmp/s16.flac" synth 0.05 sine 440
    sox -n -r 8000 -c 1 -b 24 "$tmp/s24.flac" synth 0.05 sine 440
    for f in "$tmp"/*; do
        case "$f" in
            *.wav) selector='\000' ;;
            *.aiff|*.aifc) selector='\001' ;;
            *.flac) selector='\002' ;;
        esac
        { printf "$selector"; cat "$f"; } > "$seeds/$(basename "$f")"
    done
    rm -rf "$tmp"
fi

exec build-fuzz/tests/fuzz/ReaderFuzzer "$corpus" "$seeds" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -detect_leaks=1 \
    -print_final_stats=1 -artifact_prefix="$artifacts/"
