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

# The first byte of an input picks the extension: 0 ".wav", 1 ".aif", 2 ".flac". The seeds are
# made afresh every run, so new ones reach machines that already have a seed folder.
rm -rf "$seeds"
tmp=$(mktemp -d)
mkdir -p "$seeds"
sox -n -r 8000 -c 2 -b 16 "$tmp/s16.wav" synth 0.02 sine 440
sox -n -r 8000 -c 1 -b 24 "$tmp/s24.wav" synth 0.02 sine 440
sox -n -r 8000 -c 2 -e floating-point -b 32 "$tmp/f32.wav" synth 0.01 sine 440
sox -n -r 8000 -c 2 -b 16 -B "$tmp/rifx16.wav" synth 0.02 sine 440
sox -n -r 8000 -c 1 -b 24 -B "$tmp/rifx24.wav" synth 0.02 sine 440
sox -n -r 8000 -c 2 -b 16 "$tmp/s16.aiff" synth 0.02 sine 440
sox -n -r 8000 -c 1 -e floating-point -b 32 "$tmp/f32.aifc" synth 0.01 sine 440
sox -n -r 8000 -c 2 -b 16 "$tmp/s16.flac" synth 0.05 sine 440
sox -n -r 8000 -c 1 -b 24 "$tmp/s24.flac" synth 0.05 sine 440
# A BW64 file made from the 16-bit WAV (sizes in a ds64 chunk), and an AIFF whose comment chunk
# claims far more entries than it holds (once an input that slowed the fuzzer sevenfold).
python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]
wav = open(tmp + "/s16.wav", "rb").read()
chunks, pos = {}, 12
while pos + 8 <= len(wav):
    cid, size = wav[pos:pos + 4], struct.unpack("<I", wav[pos + 4:pos + 8])[0]
    chunks.setdefault(cid, wav[pos + 8:pos + 8 + size])
    pos += 8 + size + (size & 1)
fmt, data = chunks[b"fmt "], chunks[b"data"]
ds64 = struct.pack("<QQQI", 4 + 36 + 8 + len(fmt) + 8 + len(data), len(data), len(data) // 4, 0)
body = b"WAVE" + b"ds64" + struct.pack("<I", len(ds64)) + ds64 + b"fmt " + struct.pack("<I", len(fmt)) + fmt
open(tmp + "/bw64.wav", "wb").write(b"BW64" + struct.pack("<I", 0xFFFFFFFF) + body + b"data" + struct.pack("<I", 0xFFFFFFFF) + data)
aiff = open(tmp + "/s16.aiff", "rb").read()
comt = struct.pack(">H", 65535) + struct.pack(">IHH", 1000, 0, 4) + b"take" + struct.pack(">IHH", 2000, 1, 4) + b"keep"
aiff += b"COMT" + struct.pack(">I", len(comt)) + comt
open(tmp + "/comt.aiff", "wb").write(aiff[:4] + struct.pack(">I", len(aiff) - 8) + aiff[8:])
PY
for f in "$tmp"/*; do
    case "$f" in
        *.wav) selector='\000' ;;
        *.aiff|*.aifc) selector='\001' ;;
        *.flac) selector='\002' ;;
    esac
    { printf "$selector"; cat "$f"; } > "$seeds/$(basename "$f")"
done
rm -rf "$tmp"

exec build-fuzz/tests/fuzz/ReaderFuzzer "$corpus" "$seeds" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -detect_leaks=1 \
    -print_final_stats=1 -artifact_prefix="$artifacts/"
