#!/usr/bin/env bash
# Another program acting at the exact moment of each publish (PublishShim.c, by LD_PRELOAD), on
# the local disk (unnamed temporary files, and named ones as on file systems without them) and on
# a passthrough FUSE mount without RENAME_NOREPLACE or hard links (needs root, /dev/fuse and
# python3-fusepy). For each: a quiet run, then a run per act of the shim, each on a fresh copy of
# the same sources; prints what the runs did and whether each promise held.
#
#   tests/support/shim/publish-show.sh [BUILD_DIR]   (default build/)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../../build}" && pwd)"
run="$build/tests/PublishShowRun"
shim="$build/tests/libPublishShim.so"
[ -x "$run" ] && [ -f "$shim" ] || { echo "build PublishShowRun and PublishShim first"; exit 2; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/publish-show-XXXXXX")"
mountPid=""
cleanup() {
    if [ -n "$mountPid" ]; then umount -l "$scratch/mnt" 2>/dev/null; wait "$mountPid" 2>/dev/null; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
"$run" make "$scratch/template" > /dev/null || exit 1
failures=0

check() {   # check NAME CONDITION-RESULT
    if [ "$2" = 0 ]; then echo "    ok: $1"; else echo "    NOT HELD: $1"; failures=$((failures + 1)); fi
}

# sha256 of every file below $1 by relative path, skipping the run log
hashes() { (cd "$1" && find . -type f ! -name 'twl log *' -print0 | xargs -0 -r sha256sum | LC_ALL=C sort); }
sources() { (cd "$1" && find . -path ./twl -prune -o -type f -print0 | sort -z | xargs -0 -r sha256sum); }

# one run over a fresh copy of the template in $1 (a folder that is reached through the place
# under test), with the shim doing $2 ("" for none); leaves the output folder in $outFolder
runOnce() {
    local place="$1" act="$2"
    rm -rf "$place/Project"
    cp -a "$scratch/template" "$place/Project"
    sources "$place/Project" > "$scratch/sources-before"
    : > "$scratch/shim.log"
    if [ -n "$act" ]; then
        PUBLISH_SHIM_ACTION="$act" PUBLISH_SHIM_LOG="$scratch/shim.log" LD_PRELOAD="$shim" "$run" run "$place/Project" > "$scratch/run.txt"
    else
        "$run" run "$place/Project" > "$scratch/run.txt"
    fi
    outFolder="$(sed -n 's/.*output folder //p' "$scratch/run.txt")"
    echo "    $(tail -1 "$scratch/run.txt" | sed 's/, output folder.*//'); shim: $(wc -l < "$scratch/shim.log") acts"
    grep '^Error: ' "$scratch/run.txt" | sort | uniq -c | sed 's/^/      /'
    sources "$place/Project" > "$scratch/sources-after"
    cmp -s "$scratch/sources-before" "$scratch/sources-after"
    check "the sources unchanged" $?
}

showPlace() {   # showPlace LABEL FOLDER
    local label="$1" place="$2"
    echo "== $label"
    echo "  quiet run"
    runOnce "$place" ""
    hashes "$outFolder" > "$scratch/quiet"

    echo "  every temporary truncated just before its publish"
    runOnce "$place" truncate
    hashes "$outFolder" > "$scratch/loud"
    # every output that stands is the quiet run's, byte for byte
    LC_ALL=C comm -13 "$scratch/quiet" "$scratch/loud" > "$scratch/differ"
    local same=1 standing quiet
    [ -s "$scratch/differ" ] || same=0
    standing="$(wc -l < "$scratch/loud")"
    quiet="$(wc -l < "$scratch/quiet")"
    check "no output differs from the quiet run's ($standing outputs stand, of $quiet)" "$same"
    cat "$scratch/differ" | sed 's/^/      differs: /'

    echo "  a file renamed over the first output just after its publish"
    runOnce "$place" rename-over
    local name
    name="$(sed -n 's/^renamed-over //p' "$scratch/shim.log")"
    local found
    found="$(find "$outFolder" -type f -name "$name" -exec grep -l '^their own file$' {} + 2>/dev/null | head -1)"
    [ -n "$name" ] && [ -n "$found" ]
    check "their file still there (${found#"$outFolder"/})" $?

    echo "  the first temporary replaced by a folder holding a file"
    runOnce "$place" folder-swap
    local keep
    keep="$(find "$outFolder" -name keep.txt | head -1)"
    if [ -z "$(cat "$scratch/shim.log")" ]; then
        echo "    (no named temporary here: nothing to replace)"
    else
        [ -n "$keep" ] && grep -q "someone's file" "$keep"
        check "their file still there (${keep#"$outFolder"/})" $?
        case "${keep#"$outFolder"/}" in
            *.trimwell-*) echo "    note: it stands at the temporary name the other program gave it, untouched" ;;
            *) check "under no hidden name" 0 ;;
        esac
    fi
}

mkdir -p "$scratch/local"
showPlace "local disk, unnamed temporary files" "$scratch/local"
TRIMWELL_NAMED_TEMPORARIES=1 showPlace "local disk, named temporary files" "$scratch/local"

mkdir -p "$scratch/backing" "$scratch/mnt"
if [ "$(id -u)" = 0 ] && [ -w /dev/fuse ] && /usr/bin/python3 -c 'import fusepy' 2> /dev/null; then
    /usr/bin/python3 "$here/../passthrough-mount.py" "$scratch/backing" "$scratch/mnt" --no-links > "$scratch/mount.log" 2>&1 &
    mountPid=$!
    for _ in $(seq 300); do [ "$(stat -f -c %T "$scratch/mnt")" = fuseblk ] || [ "$(stat -f -c %T "$scratch/mnt")" = fuse ] && break; sleep 0.1; done
    showPlace "FUSE passthrough, no RENAME_NOREPLACE, no hard links" "$scratch/mnt"
else
    echo "== FUSE: skipped (needs root, /dev/fuse and python3-fusepy)"
fi

echo "promises not held: $failures"
[ "$failures" = 0 ]
