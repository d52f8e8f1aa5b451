#include "engine/LRPairFinder.h"

#include "engine/CheckedReader.h"
#include "engine/LiteralPaths.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// The files that carry one marker around one base name, in one folder, with one extension.
struct PairGroup
{
    juce::File left, right;
    int leftIndex = -1;
    bool ambiguous = false;
    bool leftBare = false;
    bool rightBare = false;
    juce::String baseName;
};

const LRSuffixRule* findSuffixRule (const juce::String& name, juce::String& base)
{
    for (const auto& rule : lrSuffixTable)
    {
        const juce::String suffix (rule.suffix);

        if (name.length() <= suffix.length() || ! name.endsWithIgnoreCase (suffix))
            continue;

        auto rest = name.dropLastCharacters (suffix.length()).trim();

        if (rest.isNotEmpty())
        {
            base = rest;
            return &rule;
        }
    }

    return nullptr;
}

juce::String displayName (const juce::File& file, const juce::File& root, bool relativeNames)
{
    // A backslash is part of a name here, not a separator: it is shown as it is.
    const auto below = relativeNames ? pathBelowFolder (root, file) : juce::String();
    return below.isNotEmpty() ? below : file.getFileName();
}

// A rate that llround can take and that is positive once rounded; anything else cannot match.
long long roundedRate (double rate)
{
    if (! std::isfinite (rate) || rate <= 0.0)
        return 0;

    return std::llround (rate);
}

// The reason a group is rejected, or "" when it forms a pair (then `pair` is filled).
juce::String checkGroup (juce::AudioFormatManager& formats, const PairGroup& group, LRPair& pair)
{
    if (group.ambiguous)
        return "ambiguous duplicate side: ";

    if (group.leftBare != group.rightBare)
        return "bare L/R suffix must be used on both sides: ";

    auto left = openCheckedReader (formats, group.left);
    auto right = openCheckedReader (formats, group.right);

    if (left == nullptr || right == nullptr)
        return "could not read both files: ";

    if (left->numChannels != 1 || right->numChannels != 1)
        return "both files must be mono: ";

    const auto leftRate = roundedRate (left->sampleRate);
    const auto rightRate = roundedRate (right->sampleRate);

    if (leftRate != rightRate || leftRate <= 0 || rightRate <= 0)
        return "sample rates do not match: ";

    if (group.left.hasFileExtension ("flac") && left->bitsPerSample != right->bitsPerSample)
        return "FLAC bit depths do not match: ";

    const auto leftLength = left->lengthInSamples;
    const auto rightLength = right->lengthInSamples;
    const auto difference = std::abs (leftLength - rightLength);
    const auto tolerance = std::llround (left->sampleRate * 0.01);   // 10 ms

    if (leftLength <= 0 || rightLength <= 0 || difference > tolerance)
        return "lengths differ by more than 10 ms: ";

    pair.left = group.left;
    pair.right = group.right;
    pair.baseName = group.baseName;
    pair.fileIndex = group.leftIndex;
    pair.sampleRate = (int) leftRate;
    pair.bitsPerSample = (int) left->bitsPerSample;
    pair.length = std::max (leftLength, rightLength);
    pair.lengthDifference = difference;
    pair.lengthsDiffer = leftLength != rightLength;
    return {};
}
// Files of one folder, base name and extension with a left or right marker form a group; a second
// file on one side makes the group ambiguous.
void addToGroup (std::map<juce::String, PairGroup>& groups, const juce::File& file, int index)
{
    juce::String base;
    const auto* rule = findSuffixRule (file.getFileNameWithoutExtension().trim(), base);

    if (rule == nullptr)
        return;

    const auto key = file.getParentDirectory().getFullPathName().toLowerCase() + "\n"
                     + base.toLowerCase() + "\n" + file.getFileExtension().toLowerCase();
    auto& group = groups[key];
    group.baseName = base;
    auto& side = rule->isLeft ? group.left : group.right;

    if (side.existsAsFile())
    {
        group.ambiguous = true;
        return;
    }

    side = file;

    if (rule->isLeft)
    {
        group.leftIndex = index;
        group.leftBare = rule->isBare;
    }
    else
    {
        group.rightBare = rule->isBare;
    }
}
}   // namespace

LRPairScan findLRPairs (juce::AudioFormatManager& formats, const std::vector<juce::File>& files,
                        const juce::File& root, bool relativeNames)
{
    LRPairScan scan;
    std::map<juce::String, PairGroup> groups;

    // A file outside the target folder is never read, so it pairs with nothing.
    for (size_t i = 0; i < files.size(); ++i)
        if (liesBelowFolder (root, files[i]))
            addToGroup (groups, files[i], (int) i);

    for (const auto& [key, group] : groups)
    {
        if (! group.left.existsAsFile() || ! group.right.existsAsFile())
            continue;

        LRPair pair;
        const auto reason = checkGroup (formats, group, pair);

        if (reason.isEmpty())
            scan.pairs.push_back (std::move (pair));
        else
            scan.warnings.push_back ("L/R pair skipped, " + reason
                                     + displayName (group.left, root, relativeNames) + " + "
                                     + displayName (group.right, root, relativeNames));
    }

    std::sort (scan.pairs.begin(), scan.pairs.end(),
               [] (const LRPair& a, const LRPair& b)
               { return a.fileIndex < b.fileIndex; });
    return scan;
}
