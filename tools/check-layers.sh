#!/usr/bin/env bash
# Checks that includes point down the layers: engine/ includes nothing above it, pipeline/ nothing
# from the window's folders, and neither uses a JUCE GUI module; uikit/ includes nothing from the
# window or the application. Nor does uikit/ name them without an include: no class or struct
# declared at the top level of a mainwindow/ or app/ header appears in uikit/'s code (comments
# aside), not even forward-declared. Prints every include or name that points the wrong way; fails
# when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: what its files must not include (project folders, then JUCE modules)
rules=(
    "engine: pipeline/ uikit/ mainwindow/ app/ juce_graphics juce_gui_basics juce_gui_extra"
    "pipeline: uikit/ mainwindow/ app/ juce_graphics juce_gui_basics juce_gui_extra"
    "uikit: mainwindow/ app/"
    "mainwindow: app/"
)

status=0

for rule in "${rules[@]}"; do
    folder=${rule%%:*}
    for forbidden in ${rule#*:}; do
        # Quoted project includes start with the folder; JUCE modules come in angle brackets.
        pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]${forbidden}"
        if hits=$(git ls-files -- "$folder/" | grep -E '\.(h|hpp|cpp|mm)$' | xargs -r grep -nE "$pattern" --); then
            echo "$hits" | sed "s|\$|   <- $folder/ must not include $forbidden|"
            status=1
        fi
    done
done

# The classes of the window and the application: top-level definitions, not forward declarations.
upper_names=$(git ls-files -- mainwindow/ app/ | grep -E '\.(h|hpp)$' \
    | xargs -r grep -hE '^(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*([:{]|final|$)' -- \
    | sed -E 's/^(class|struct)[[:space:]]+([A-Za-z_][A-Za-z0-9_]*).*/\2/' | sort -u | paste -sd '|' -)

if [ -n "$upper_names" ]; then
    for file in $(git ls-files -- uikit/ | grep -E '\.(h|hpp|cpp|mm)$'); do
        # Comments are blanked, keeping their line breaks so that the line numbers stay right, and JUCE's
        # qualified names are dropped (juce::PopupMenu::Item is not the window's Item).
        if hits=$(perl -0777 -pe 's{/\*.*?\*/}{ (my $c = $&) =~ s/[^\n]//g; $c }gse; s{//[^\n]*}{}g; s{\bjuce::[\w:]+}{}g' "$file" \
            | grep -nwE -- "$upper_names"); then
            echo "$hits" | sed "s|^|$file:|; s|\$|   <- uikit/ must not name the window or the application|"
            status=1
        fi
    done
fi

if [ "$status" -eq 0 ]; then
    echo "layers: every include points down; uikit/ names nothing of the window"
fi
exit "$status"
