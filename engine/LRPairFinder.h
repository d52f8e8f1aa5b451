#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <vector>

/** One marker that ends the name of a left or right mono file. */
struct LRSuffixRule
{
    const char* suffix;   // compared ignoring letter case
    bool isLeft;
    bool isBare;   // a marker without a separator ("GuitarL")
};

/** The markers in the order in which a name is matched against them: separated markers first, so
    "Piano_L" is read as "Piano" + "_L" and never as "Piano_" + "L".
*/
inline constexpr std::array<LRSuffixRule, 10> lrSuffixTable { {
    { " L", true, false },
    { " R", false, false },
    { "_L", true, false },
    { "_R", false, false },
    { "-L", true, false },
    { "-R", false, false },
    { ".L", true, false },
    { ".R", false, false },
    { "L", true, true },
    { "R", false, true },
} };

/** A left and a right mono file that can be joined into one stereo file. */
struct LRPair
{
    juce::File left, right;
    juce::String baseName;              // the name without its marker, in the case of the last member seen
    int fileIndex = 0;                  // the left member's index in the file list
    int sampleRate = 0;                 // llround of the left member's rate
    int bitsPerSample = 0;              // the left member's
    juce::int64 length = 0;             // the longer of the two lengths, in samples
    juce::int64 lengthDifference = 0;   // |left length - right length|
    bool lengthsDiffer = false;         // the shorter side is padded with silence when joined
};

/** The valid pairs of a file list, and one warning line per rejected pair. */
struct LRPairScan
{
    std::vector<LRPair> pairs;            // ordered by fileIndex
    std::vector<juce::String> warnings;   // "L/R pair skipped, " + reason + the two names
};

/** Finds the L/R mono pairs in a sorted file list: two files in one folder whose names, without
    extension, end in a left and a right marker of lrSuffixTable around the same base name (letter
    case ignored in marker, base and extension), both mono, at the same rate, of the same bit depth
    when FLAC, and no more than 10 ms apart in length. Files that carry no marker, and groups with
    only one side, take no part and give no warning. Files that do not lie below `root` are never
    opened and take no part either.

    Warnings name the two files by their path relative to `root` (a backslash in a name shown as
    it is) when `relativeNames` is true, by their bare file names otherwise.

    Never fails as a whole: an unreadable file only rejects its pair ("could not read both files",
    which is also what a cancel request gives). Throws std::bad_alloc when memory runs out.
*/
LRPairScan findLRPairs (juce::AudioFormatManager& formats, const std::vector<juce::File>& files,
                        const juce::File& root, bool relativeNames);
