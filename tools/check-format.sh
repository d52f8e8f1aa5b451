#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says (Debian's clang-format);
# lists the files that are not and fails when there is one. Rewrite them with
#   git ls-files '*.h' '*.hpp' '*.cpp' '*.mm' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || { echo "clang-format is missing (apt-get install clang-format)"; exit 1; }

unformatted=()
while IFS= read -r file; do
    clang-format --dry-run --Werror --style=file "$file" > /dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.mm')

if [ ${#unformatted[@]} -gt 0 ]; then
    printf '%s\n' "${unformatted[@]}"
    echo "format: ${#unformatted[@]} files differ from .clang-format"
    exit 1
fi
echo "format: every C++ file matches .clang-format"
