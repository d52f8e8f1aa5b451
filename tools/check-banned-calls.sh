#!/usr/bin/env bash
# Keeps out of product code (engine/, pipeline/, app/, uikit/, mainwindow/) the JUCE File calls
# that parse a name or move, copy or replace a file by path: getChildFile, getSiblingFile and
# withFileExtension read "~" as the home folder and "../" as a step up; moveFileTo, copyFileTo,
# replaceFileIn and overwriteTargetFileWithTemporary delete the destination and fall back to a
# copy when a rename fails; TemporaryFile, FileInputStream, FileOutputStream, createInputStream and
# createOutputStream open by path what may have been swapped since it was checked;
# getNonexistentChildFile and getNonexistentSibling pick a free name by path and leave it to be
# taken before it is used; replaceWithText and replaceWithData write through a temporary file by
# path and move it over the target; appendText, appendData, loadFileAsString and loadFileAsData
# open by path. Anything read from disk or typed is joined literally, and outputs are made and
# published through held folder descriptors instead.
#
# A use is allowed only where the list below names its file and call, with the reason. Comments
# and string, character and raw string literals are not code (a digit separator, as in 1'000, does
# not begin a character literal). Prints every other use; fails when there is one.
#
# Usage: tools/check-banned-calls.sh [tree]   (default: this checkout; any copy of it will do)
set -euo pipefail
tree=${1:-"$(dirname "$0")/.."}
cd "$tree"

banned="getChildFile getSiblingFile withFileExtension moveFileTo copyFileTo replaceFileIn
overwriteTargetFileWithTemporary TemporaryFile FileInputStream FileOutputStream
createOutputStream createInputStream getNonexistentChildFile getNonexistentSibling
replaceWithText replaceWithData appendText appendData loadFileAsString loadFileAsData"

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
    # Comments and literals become blanks, keeping line breaks so the line numbers stay right. In
    # the order tried at each place: comments; a raw string (its own delimiter closes it, any quote
    # inside is text); a number, whose digit separators are no quotes; a string; a character.
    while IFS=: read -r line call; do
        if ! isAllowed "$file" "$call"; then
            echo "$file:$line: $call   <- banned: parses a name or moves, copies, replaces or opens a file by path"
            status=1
        fi
    done < <(perl -0777 -ne '
        s{ (/\*.*?\*/) | (//[^\n]*)
         | (?<!\w)(?:u8|[uUL])?R"([^()\\\s"]{0,16})\(.*?\)\3"
         | (?<![\w.])\.?\d(?:[\w.]|\x27(?=\w)|[eEpP][+-])*
         | "(?:\\.|[^"\\\n])*"
         | \x27(?:\\.|[^\x27\\\n])*\x27 }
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
