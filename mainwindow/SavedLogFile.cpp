#include "mainwindow/SavedLogFile.h"

#include "engine/LiteralPaths.h"

juce::String savedLogText (const std::vector<TerminalLine>& lines)
{
    // One buffer of the exact size, filled once: appending to a juce::String copies it whole at
    // every step, which made saving a long view take seconds. The spare byte keeps the last write
    // from growing the buffer.
    size_t bytes = lines.size();
    for (auto& line : lines)
        for (auto& run : line)
            bytes += run.text.getNumBytesAsUTF8();

    juce::MemoryOutputStream text (bytes + 1);
    for (auto& line : lines)
    {
        for (auto& run : line)
            text.write (run.text.toRawUTF8(), run.text.getNumBytesAsUTF8());
        text.writeByte ('\n');
    }

    // toUTF8 keeps every byte; toString would take a leading byte-order mark for an encoding mark.
    return text.toUTF8();
}

juce::File proposedSavedLogFile (const juce::File& targetFolder, juce::Time now)
{
    auto folder = targetFolder;
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return folder.getChildFile ("trimwell log " + now.formatted ("%Y-%m-%d %H.%M.%S") + ".txt");
}

juce::File savedLogFileFor (const juce::File& chosen)
{
    // Any dot in the name counts as an extension, a trailing one too: such a name is the user's.
    if (chosen.getFileExtension().isNotEmpty())
        return chosen;

    // The name the user typed is a name, even one that begins with "~".
    return siblingFileLiterally (chosen, chosen.getFileName() + ".txt");
}

bool writeLogTextFile (const juce::File& target, const juce::String& text)
{
    // Replacing a folder would remove it when empty; it is never what the user meant.
    if (target.isDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.openedOk())
        {
            written = out.writeText (text, false, false, "\r\n");
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    return written && temporary.overwriteTargetFileWithTemporary();
}
