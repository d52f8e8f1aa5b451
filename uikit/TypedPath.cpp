/*
 * Turns text typed into a chooser into a file without touching the disk: the first characters pick
 * the root, the home folder or the shown folder as the base, then each "/"-separated part is
 * applied in turn.
 */
#include "uikit/TypedPath.h"

#include "engine/LiteralPaths.h"

namespace
{
juce::File joinTyped (juce::File result, const juce::String& relative)
{
    for (const auto& part : juce::StringArray::fromTokens (relative, "/", {}))
    {
        // Example: "a//./b" typed while /s is shown gives /s/a/b.
        if (part.isEmpty() || part == ".")
            continue;

        // getParentDirectory works on the text and stops at "/": no name is read as a path.
        if (part == "..")
            result = result.getParentDirectory();
        else
            result = childFileLiterally (result, part);
    }

    return result;
}
}   // namespace

juce::File resolveTypedPath (const juce::File& shownFolder, const juce::String& typed, const juce::File& homeFolder)
{
    // Any empty part left by the leading slash is skipped by the loop.
    if (typed.startsWithChar ('/'))
        return joinTyped (juce::File ("/"), typed);

    // Only "~/" picks the home folder; a bare "~" falls through as a plain name.
    if (typed.startsWith ("~/"))
        return joinTyped (homeFolder, typed.substring (2));

    return joinTyped (shownFolder, typed);
}

juce::File resolveTypedPath (const juce::File& shownFolder, const juce::String& typed)
{
    return resolveTypedPath (shownFolder, typed, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}
