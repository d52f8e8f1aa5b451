#!/usr/bin/env bash
# Shows that the benchmarks keep what they did not make. Each benchmark that takes [runs] [scale]
# [folder] runs once, at a small scale, on a folder that already holds a text file, WAV files, a
# subfolder with a take, a link, and a folder or file at every name a benchmark asks for; afterwards
# the folder must hold exactly the same names, links and bytes (sha256sum). The window's benchmark
# runs under xvfb-run. Run on demand after a build, never by the test command; exits non-zero when
# a folder changed or a benchmark failed.
#
# Usage: tools/check-bench-folders.sh [build folder] [bench...]   (default: build, every benchmark)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shift || true
only=" $* "
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, then its arguments after the folder's place is filled in: the smallest runs and scale.
benches=(
    "AnalysisBench 1 0.01"
    "FlacReadBench 1 0.01"
    "PcmReadBench 1 0.01"
    "PreflightBench 1 0.001"
    "ProcessingBench 1 0.001"
    "RewriteBench 1 0.01"
    "LookAheadMemoryBench 1 0.01"
    "ReportTextBench 1 0.01"
    "ChooserFillBench 1 0.001"
)
window_benches=" ChooserFillBench "

# The user's folder: a note, recordings, a session subfolder, a link to it, and the names the
# benchmarks use or once used for their own folders and files.
make_users_folder() {
    local folder=$1 name
    mkdir -p "$folder/Session 1"
    printf 'Session notes: keep every take.\n' > "$folder/notes.txt"
    sox -n -r 48000 -c 2 -b 24 "$folder/take 1.wav" synth 0.2 sine 440
    sox -n -r 44100 -c 1 -b 16 "$folder/Session 1/take 2.wav" synth 0.1 sine 660
    ln -s "Session 1" "$folder/to session"
    for name in trimwell-analysis-bench trimwell-flac-bench trimwell-pcm-bench trimwell-preflight-bench \
        trimwell-processing-bench trimwell-rewrite-bench trimwell-chooser-bench trimwell-bench-folder; do
        mkdir "$folder/$name"
        printf 'made by hand\n' > "$folder/$name/keep.txt"
    done
    printf 'not the benchmark'"'"'s\n' > "$folder/analysis.wav"
    printf 'not the benchmark'"'"'s\n' > "$folder/pcm.wav"
    ln -s "take 1.wav" "$folder/trimwell-analysis-bench-2"
}

# Every name with its type and link target, then every file's checksum; links are not followed.
snapshot() {
    [ -d "$1" ] || { echo "the folder is gone"; return; }
    (cd "$1" && find . -printf '%y %p -> %l\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}

status=0
for entry in "${benches[@]}"; do
    read -r name args <<< "$entry"
    [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || continue
    program="$build/tools/$name"
    if [ ! -x "$program" ]; then
        echo "$name: not built ($program), skipped"
        status=1
        continue
    fi
    folder="$work/users folder $name"
    make_users_folder "$folder"
    snapshot "$folder" > "$work/before.txt"

    runner=()
    if [[ "$window_benches" == *" $name "* ]]; then
        runner=(xvfb-run -a)
    fi
    # shellcheck disable=SC2086  # the arguments are words
    if "${runner[@]}" "$program" $args "$folder" > "$work/$name.log" 2>&1; then
        ran="ran"
    else
        ran="FAILED (exit $?; its output follows)"
        status=1
    fi

    snapshot "$folder" > "$work/after.txt"
    if cmp -s "$work/before.txt" "$work/after.txt"; then
        echo "$name $args FOLDER: $ran; the folder's $(grep -c . "$work/before.txt") lines of names and checksums are the same"
    else
        echo "$name $args FOLDER: $ran; THE FOLDER CHANGED:"
        diff "$work/before.txt" "$work/after.txt" || true
        status=1
    fi
    [ "$ran" = "ran" ] || tail -n 20 "$work/$name.log"
done

if [ "$status" -eq 0 ]; then
    echo "bench folders: every benchmark left the folder given as it found it"
fi
exit "$status"
