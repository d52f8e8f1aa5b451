#!/usr/bin/env bash
# Checks that includes point down the layers: engine/ includes nothing above it, pipeline/ nothing
# from the window's folders, and neither uses a JUCE GUI module; uikit/ includes nothing from the
# window or the application. Prints every include that points the wrong way; fails when there is one.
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

if [ "$status" -eq 0 ]; then
    echo "layers: every include points down"
fi
exit "$status"
