#include "engine/OutputNaming.h"

#include "engine/LiteralPaths.h"
#include "engine/platform/OutputLeftovers.h"

#include <unistd.h>

namespace
{
// During a run a name is judged where the output will be made: in the folder the run holds, by
// its steps from there, never through a link. Without a run, by the path as it stands.
bool existsOnDisk (const juce::File& f)
{
    if (const auto entry = entryInRunFolder (f))
        return *entry != HeldFolder::Entry::nothing;

    return ::access (f.getFullPathName().toRawUTF8(), F_OK) == 0;
}

// A folder of the name does not take it: the publish refuses to replace one in any case.
bool existsAsFileOnDisk (const juce::File& f)
{
    if (const auto entry = entryInRunFolder (f))
        return *entry == HeldFolder::Entry::other || *entry == HeldFolder::Entry::unknown;

    return f.existsAsFile();
}

juce::File numberedSibling (const juce::File& path, int number)
{
    return siblingFileLiterally (path, path.getFileNameWithoutExtension() + "_" + juce::String (number)
                                           + path.getFileExtension());
}
}   // namespace

juce::File mirrorIntoFolder (const juce::File& targetFolder, const juce::File& outputFolder, const juce::File& source)
{
    const auto below = pathBelowFolder (targetFolder, source);

    // A source outside the target folder has no place to mirror: it gets its bare name, so that
    // no path made from it can lead out of the output folder.
    if (below.isEmpty())
        return childFileLiterally (outputFolder, source.getFileName());

    return joinPathLiterally (outputFolder, below);
}

juce::File makeNumberedName (const juce::File& file, int index, bool prefixSequential)
{
    if (! prefixSequential)
        return file;

    return siblingFileLiterally (file, juce::String (index + 1).paddedLeft ('0', 3) + " " + file.getFileName());
}

juce::String chooseOutputExtension (const juce::File& source, bool preserveOriginalFormat)
{
    return preserveOriginalFormat ? source.getFileExtension().toLowerCase() : juce::String (".wav");
}

juce::File makeOutputPath (const juce::File& candidate, bool preserveOriginalFormat,
                           std::unordered_set<juce::String>& claimedPaths)
{
    const auto first = withFileExtensionLiterally (candidate, chooseOutputExtension (candidate, preserveOriginalFormat));

    // A path that exists on disk is never claimed, so claims only ever name files this run writes.
    const auto claimIfFree = [&claimedPaths] (const juce::File& f)
    {
        return ! existsOnDisk (f) && claimedPaths.insert (f.getFullPathName().toLowerCase()).second;
    };

    if (claimIfFree (first))
        return first;

    for (int i = 2;; ++i)
    {
        const auto next = numberedSibling (first, i);

        if (claimIfFree (next))
            return next;
    }
}

juce::File makeUniquePath (const juce::File& path)
{
    if (! existsAsFileOnDisk (path))
        return path;

    for (int i = 2; i <= 99999; ++i)
    {
        const auto next = numberedSibling (path, i);

        if (! existsAsFileOnDisk (next))
            return next;
    }

    return path;
}

juce::File makePannedMonoName (const juce::File& base, bool leftLouder, int panPercent)
{
    return makeUniquePath (siblingFileLiterally (base, base.getFileNameWithoutExtension() + "_MONO_pan"
                                                           + (leftLouder ? "L" : "R") + juce::String (panPercent)
                                                           + base.getFileExtension()));
}

void recordOutputBitDepth (std::vector<int>& depths, int bitsPerSample)
{
    if (bitsPerSample >= 1)
        depths.push_back (bitsPerSample);
}
