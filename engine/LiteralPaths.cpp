/*
 * Joins names to folders as plain text, never through JUCE's path parsing, and judges by text
 * alone whether a path lies below a folder. childFileLiterally is the base that the sibling,
 * extension and join helpers build on, and liesBelowFolder only tests pathBelowFolder's result for
 * emptiness.
 */
#include "engine/LiteralPaths.h"

juce::File childFileLiterally (const juce::File& folder, const juce::String& name)
{
    // createFileWithoutCheckingPath keeps the text as it is: no home folder for "~", no steps
    // for "." and "..", no change of separators. The folder's own path is already a full one.
    return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}

juce::File siblingFileLiterally (const juce::File& file, const juce::String& name)
{
    return childFileLiterally (file.getParentDirectory(), name);
}

juce::File withFileExtensionLiterally (const juce::File& file, const juce::String& extension)
{
    auto name = file.getFileName();
    // Only the last dot counts: "a.b.wav" with ".flac" gives "a.b.flac", and a name without a dot
    // keeps all its text.
    const int lastDot = name.lastIndexOfChar ('.');

    if (lastDot >= 0)
        name = name.substring (0, lastDot);

    if (extension.isNotEmpty() && ! extension.startsWithChar ('.'))
        name << '.';

    return siblingFileLiterally (file, name + extension);
}

juce::File joinPathLiterally (const juce::File& folder, const juce::String& relativePath)
{
    auto result = folder;
    const auto separator = juce::File::getSeparatorString();

    // Empty parts, as from a doubled or trailing separator, are skipped, so "Drums//Kick.wav"
    // still gives <folder>/Drums/Kick.wav.
    for (const auto& part : juce::StringArray::fromTokens (relativePath, separator, {}))
        if (part.isNotEmpty())
            result = childFileLiterally (result, part);

    return result;
}

juce::String pathBelowFolder (const juce::File& folder, const juce::File& file)
{
    const auto folderPath = folder.getFullPathName();

    if (folderPath.isEmpty())
        return {};

    const auto prefix = juce::File::addTrailingSeparator (folderPath);
    const auto path = file.getFullPathName();

    // A path no longer than the prefix names the folder itself, which does not lie below it.
    if (! path.startsWith (prefix) || path.length() == prefix.length())
        return {};

    const auto below = path.substring (prefix.length());

    // "a/../../x" starts with the folder's text yet names something outside it.
    for (const auto& part : juce::StringArray::fromTokens (below, juce::File::getSeparatorString(), {}))
        if (part.isEmpty() || part == "." || part == "..")
            return {};

    return below;
}

bool liesBelowFolder (const juce::File& folder, const juce::File& file)
{
    return pathBelowFolder (folder, file).isNotEmpty();
}
