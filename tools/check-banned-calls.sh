#!/usr/bin/env bash
# Keeps out of product code (engine/, pipeline/, app/, uikit/, mainwindow/) the JUCE File calls
# that parse a name or move, copy or replace a file by path: getChildFile, getSiblingFile and
# withFileExtension read "~" as the home folder and "../" as a step up; moveFileTo, copyFileTo,
# replaceFileIn and overwriteTargetFileWithTemporary delete the destination and fall back to a
# copy when a rename fails; TemporaryFile, FileInputStream, FileOutputStream, createInputStream and
# createOutputStream open by path what may have been swapped since it was checked. Anything read
# from disk or typed is joined literally, and outputs are made and published through held folder
# descriptors instead.
#
# A use is allowed only where the list below names its file and call, with the reason. Comments
# and string literals are not code. Prints every other use; fails when there is one.
#
# Usage: tools/check-banned-calls.sh [tree]   (default: this checkout; any copy of it will do)
set -euo pipefail
tree=${1:-"$(dirname "$0")/.."}
cd "$tree"

banned="getChildFile getSiblingFile withFileExtension moveFileTo copyFileTo replaceFileIn
overwriteTargetFileWithTemporary TemporaryFile FileInputStream FileOutputStream
createOutputStream createInputStream"

# file call: reason
allowed=(
    "uikit/SettingsLocation.cpp getChildFile: constant names below the configuration folder"
)

isAllowed() {
    local entry
    for entry in "${allowed[@]}"; do
        [ "${entry%%:*}" = "$1 $2" ] && return 0
    done
    return 1
}

pattern=$(echo $banned | tr ' ' '|')
status=0

while IFS= read -r -d '' file; do
    file=${file#./}
    # Comments and string literals become blanks, keeping line breaks so the line numbers stay right.
    while IFS=: read -r line call; do
        if ! isAllowed "$file" "$call"; then
            echo "$file:$line: $call   <- banned: parses a name or moves, copies, replaces or opens a file by path"
            status=1
        fi
    done < <(perl -0777 -ne '
        s{ (/\*.*?\*/) | (//[^\n]*) | ("(?:\\.|[^"\\\n])*") | (\x27(?:\\.|[^\x27\\\n])*\x27) }
         { (my $c = $&) =~ s/[^\n]//g; $c }gsex;
        my $n = 0;
        for my $text (split /\n/, $_, -1) {
            $n++;
            while ($text =~ /\b('"$pattern"')\b/g) { print "$n:$1\n"; }
        }' "$file")
done < <(find ./engine ./pipeline ./app ./uikit ./mainwindow \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.mm' \) -type f -print0 2>/dev/null | sort -z)

if [ "$status" -eq 0 ]; then
    echo "banned calls: none outside the allow list"
fi
exit "$status"
