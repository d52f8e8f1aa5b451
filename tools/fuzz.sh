#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, leak detection on) into build-fuzz/
# and runs them one after the other, each for its share of the given seconds:
#   ReaderFuzzer     openCheckedReader and a whole read of a WAV, AIFF or FLAC file;
#   FlacFuzzer       the strict FLAC reader: whole-stream verification, forward and backward reads;
#   PreflightFuzzer  the preflight's checks of one file in a target folder (validation, 32-bit
#                    rule, hash, peak, stereo analysis, report rows), under fuzzed settings.
# Each target's corpus grows in build-fuzz/corpus/TARGET; its seeds (small valid files made here by
# sox, flac and a few lines of Python, afresh every run) stay in the run's own temporary folder,
# removed at the end; crash inputs land in build-fuzz/artifacts/TARGET. Exits non-zero when any
# target finds a crash, a hang (an input taking over 30 s) or a leak.
# Usage: tools/fuzz.sh [seconds] [target...]   (default 60 s shared by all three targets)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ReaderFuzzer FlacFuzzer PreflightFuzzer)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTRIMWELL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j4 --target "${targets[@]}"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Source files: short, so that every input runs fast.
sox -n -r 8000 -c 2 -b 16 "$tmp/s16.wav" synth 0.02 sine 440
sox -n -r 8000 -c 1 -b 16 "$tmp/m16.wav" synth 0.02 sine 440
sox -n -r 8000 -c 1 -b 24 "$tmp/s24.wav" synth 0.02 sine 440
sox -n -r 8000 -c 2 -e floating-point -b 32 "$tmp/f32.wav" synth 0.01 sine 440
sox -n -r 8000 -c 2 -b 16 -B "$tmp/rifx16.wav" synth 0.02 sine 440
sox -n -r 8000 -c 1 -b 24 -B "$tmp/rifx24.wav" synth 0.02 sine 440
sox -n -r 8000 -c 2 -b 16 "$tmp/s16.aiff" synth 0.02 sine 440
sox -n -r 8000 -c 1 -e floating-point -b 32 "$tmp/f32.aifc" synth 0.01 sine 440
sox -n -r 8000 -c 2 -b 16 "$tmp/s16.flac" synth 0.05 sine 440
sox -n -r 8000 -c 1 -b 24 "$tmp/s24.flac" synth 0.05 sine 440
# Stereo files for the analysis: one side silent, one signal at two levels, two unlike signals.
sox -n -r 8000 -c 2 -b 16 "$tmp/onesided.wav" synth 0.05 sine 440 remix 1 0
sox -n -r 8000 -c 2 -b 16 "$tmp/panned.wav" synth 0.05 sine 440 remix 1 1v0.5
sox -n -r 8000 -c 2 -b 24 "$tmp/wide.wav" synth 0.05 sine 440 sine 1234
# A BW64 file made from the 16-bit WAV (sizes in a ds64 chunk); an AIFF whose comment chunk claims
# far more entries than it holds (once an input that slowed the fuzzer sevenfold); WAV files with
# "iXML" and "axml" chunks (XML that JUCE's reader parses) in RIFF, RIFX and BW64 form.
python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]

def chunks_of(path, endian):
    wav = open(path, "rb").read()
    chunks, pos = [], 12
    while pos + 8 <= len(wav):
        cid, size = wav[pos:pos + 4], struct.unpack(endian + "I", wav[pos + 4:pos + 8])[0]
        chunks.append((cid, wav[pos + 8:pos + 8 + size]))
        pos += 8 + size + (size & 1)
    return wav[:4], chunks

def chunk(cid, payload, endian):
    return cid + struct.pack(endian + "I", len(payload)) + payload + b"\0" * (len(payload) & 1)

def riff(head, chunks, endian):
    body = b"WAVE" + b"".join(chunk(c, p, endian) for c, p in chunks)
    return head + struct.pack(endian + "I", len(body)) + body

_, s16 = chunks_of(tmp + "/s16.wav", "<")
fmt, data = dict(s16)[b"fmt "], dict(s16)[b"data"]
ds64 = struct.pack("<QQQI", 4 + 36 + 8 + len(fmt) + 8 + len(data), len(data), len(data) // 4, 0)
body = b"WAVE" + b"ds64" + struct.pack("<I", len(ds64)) + ds64 + b"fmt " + struct.pack("<I", len(fmt)) + fmt
open(tmp + "/bw64.wav", "wb").write(b"BW64" + struct.pack("<I", 0xFFFFFFFF) + body + b"data" + struct.pack("<I", 0xFFFFFFFF) + data)

aiff = open(tmp + "/s16.aiff", "rb").read()
comt = struct.pack(">H", 65535) + struct.pack(">IHH", 1000, 0, 4) + b"take" + struct.pack(">IHH", 2000, 1, 4) + b"keep"
aiff += b"COMT" + struct.pack(">I", len(comt)) + comt
open(tmp + "/comt.aiff", "wb").write(aiff[:4] + struct.pack(">I", len(aiff) - 8) + aiff[8:])

ixml = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><IXML_VERSION>3.01</IXML_VERSION>"
        "<PROJECT>Take &amp; \u00e9t\u00e9</PROJECT><ASWG><project>caf\u00e9</project><session>2</session>"
        "<isDesigned>&#49;</isDesigned></ASWG></BWFXML>").encode()
axml = ("<ebucore:ebuCoreMain xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:ebucore=\"urn:ebu:metadata-schema:ebuCore_2012\"><ebucore:coreMetadata><ebucore:identifier>"
        "<dc:identifier>ISRC:GBAYE6800011</dc:identifier></ebucore:identifier></ebucore:coreMetadata>"
        "</ebucore:ebuCoreMain>").encode()
for name, endian in (("s16", "<"), ("rifx16", ">")):
    head, cs = chunks_of(tmp + "/" + name + ".wav", endian)
    for cid, text in ((b"iXML", ixml), (b"axml", axml)):
        with_text = [c for c in cs if c[0] != b"data"] + [(cid, text)] + [c for c in cs if c[0] == b"data"]
        open("%s/%s-%s.wav" % (tmp, name, cid.decode()), "wb").write(riff(head, with_text, endian))
body = b"WAVE" + b"ds64" + struct.pack("<I", len(ds64)) + ds64 + chunk(b"fmt ", fmt, "<") + chunk(b"iXML", ixml, "<")
ds64 = struct.pack("<QQQI", len(body) + 8 + len(data), len(data), len(data) // 4, 0)
body = b"WAVE" + b"ds64" + struct.pack("<I", len(ds64)) + ds64 + chunk(b"fmt ", fmt, "<") + chunk(b"iXML", ixml, "<")
open(tmp + "/bw64-iXML.wav", "wb").write(b"BW64" + struct.pack("<I", 0xFFFFFFFF) + body + b"data" + struct.pack("<I", 0xFFFFFFFF) + data)
PY

# FLAC streams for the strict reader: several block sizes and compression levels, with and without
# an MD5 signature, with metadata blocks (tags, padding, a seek table), mono to six channels.
mkdir -p "$tmp/flac"
sox -n -r 8000 -c 2 -b 16 "$tmp/flac/src-s16.wav" synth 0.3 sine 440 sine 660
sox -n -r 44100 -c 1 -b 24 "$tmp/flac/src-m24.wav" synth 0.1 sine 440
sox -n -r 8000 -c 6 -b 16 "$tmp/flac/src-6ch.wav" synth 0.05 sine 440
flac_seed() { flac --silent --force "$@" 2> /dev/null; }   # its warnings about the sources are expected
flac_seed -0 -b 192 -o "$tmp/flac/b192.flac" "$tmp/flac/src-s16.wav"
flac_seed -5 -b 1152 --no-md5-sum -o "$tmp/flac/b1152-nomd5.flac" "$tmp/flac/src-s16.wav"
flac_seed -8 -b 4096 --tag=TITLE=take --tag=ARTIST=band --padding=64 -S 10x -o "$tmp/flac/b4096-tags.flac" "$tmp/flac/src-s16.wav"
flac_seed -5 -b 4608 -o "$tmp/flac/b4608-m24.flac" "$tmp/flac/src-m24.wav"
flac_seed -0 --lax -b 16384 --no-md5-sum -o "$tmp/flac/b16384-m24-nomd5.flac" "$tmp/flac/src-m24.wav"
flac_seed -3 -b 576 --tag=COMMENT=six --no-padding -o "$tmp/flac/b576-6ch.flac" "$tmp/flac/src-6ch.wav"
flac_seed -5 -b 32 --no-seektable --no-padding -o "$tmp/flac/b32.flac" "$tmp/s16.wav"

# seed FOLDER PREFIX FILE...: each file, behind the prefix bytes (given as printf escapes).
seed() {
    local folder=$1 prefix=$2
    shift 2
    mkdir -p "$folder"
    for f in "$@"; do
        { printf "$prefix"; cat "$f"; } > "$folder/$(printf '%s' "$prefix" | tr -dc '0-9')-$(basename "$f")"
    done
}

make_seeds() {
    local target=$1 folder=$tmp/seeds/$1
    case "$target" in
        ReaderFuzzer)   # the first byte picks the extension: 0 ".wav", 1 ".aif", 2 ".flac"
            seed "$folder" '\000' "$tmp"/*.wav
            seed "$folder" '\001' "$tmp"/*.aiff "$tmp"/*.aifc
            seed "$folder" '\002' "$tmp"/*.flac "$tmp/flac/b1152-nomd5.flac" "$tmp/flac/b4096-tags.flac" ;;
        FlacFuzzer)     # the first byte picks the pattern: verification, forward, backward
            for p in '\000' '\001' '\002'; do seed "$folder" "$p" "$tmp"/flac/*.flac "$tmp"/*.flac; done ;;
        PreflightFuzzer)   # extension (bit 7: an L/R pair), option flags, rate/depth/chunk length
            seed "$folder" '\000\027\000' "$tmp"/s16.wav "$tmp"/onesided.wav "$tmp"/panned.wav "$tmp"/s16-iXML.wav
            seed "$folder" '\000\137\045' "$tmp"/onesided.wav "$tmp"/panned.wav "$tmp"/wide.wav "$tmp"/rifx16-axml.wav
            seed "$folder" '\000\076\011' "$tmp"/f32.wav "$tmp"/s24.wav "$tmp"/bw64.wav
            seed "$folder" '\200\003\020' "$tmp"/m16.wav
            seed "$folder" '\001\006\014' "$tmp"/s16.aiff "$tmp"/comt.aiff
            seed "$folder" '\001\001\001' "$tmp"/f32.aifc
            seed "$folder" '\002\027\026' "$tmp"/s16.flac "$tmp"/flac/b1152-nomd5.flac
            seed "$folder" '\202\002\000' "$tmp"/s24.flac ;;
    esac
}

status=0

for target in "${targets[@]}"; do
    share=$(( seconds / ${#targets[@]} ))
    [ "$share" -ge 1 ] || share=1
    make_seeds "$target"
    mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target"
    echo "fuzz target: $target ($share s)"
    if ! "build-fuzz/tests/fuzz/$target" "build-fuzz/corpus/$target" "$tmp/seeds/$target" \
        -max_total_time="$share" -timeout=30 -rss_limit_mb=2048 -detect_leaks=1 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target/"; then
        echo "fuzz target $target FAILED (inputs in build-fuzz/artifacts/$target)"
        status=1
    fi
done

exit "$status"
