#pragma once

#include <juce_core/juce_core.h>

#include <unordered_set>
#include <vector>

/** The output folder joined with the source's path relative to the target folder:
    <target>/Drums/Kick.wav maps to <output>/Drums/Kick.wav. Every name on the way is taken as it
    stands ("~", "..d" and "a\b" are names like any other). A source that does not lie below the
    target folder maps to its bare name directly in the output folder.
*/
juce::File mirrorIntoFolder (const juce::File& targetFolder, const juce::File& outputFolder, const juce::File& source);

/** With prefixSequential, the file renamed to (index + 1) padded to at least three digits, a
    space and its own name ("001 Kick.wav", "1000 Kick.wav"); otherwise the file unchanged.
*/
juce::File makeNumberedName (const juce::File& file, int index, bool prefixSequential);

/** The source's extension in lower case (with its dot) when preserving the format, else ".wav". */
juce::String chooseOutputExtension (const juce::File& source, bool preserveOriginalFormat);

/** The first free path among the candidate and stem + "_" + 2, 3, ... + extension, the extension
    being the candidate's own in lower case when preserving, else ".wav". Free means nothing (file
    or folder) exists there and no earlier output of this run claimed it, ignoring letter case; the
    returned path is claimed at once. During a run (see entryInRunFolder) what exists is judged in
    the run's held output folder, links not followed. Never fails.
*/
juce::File makeOutputPath (const juce::File& candidate, bool preserveOriginalFormat,
                           std::unordered_set<juce::String>& claimedPaths);

/** The path itself when no file stands there (a folder does not count), else the first of
    stem + "_" + 2 ... 99999 + extension that no file takes; the path itself when all are taken.
    During a run the names are judged in the run's held output folder, where a link takes a name
    as a file does.
*/
juce::File makeUniquePath (const juce::File& path);

/** stem + "_MONO_pan" + "L" or "R" + percent + extension beside the base, made unique on disk:
    "Vox.wav", left, 25 gives "Vox_MONO_panL25.wav".
*/
juce::File makePannedMonoName (const juce::File& base, bool leftLouder, int panPercent);

/** Appends the bit depth of an output to the run's list; depths below 1 are not recorded. */
void recordOutputBitDepth (std::vector<int>& depths, int bitsPerSample);
