#include "mainwindow/SavedLogFile.h"

juce::String savedLogText (const std::vector<TerminalLine>& lines)
{
    juce::String text;
    for (auto& line : lines)
    {
        for (auto& run : line)
            text << run.text;
        text << "\n";
    }
    return text;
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

    return chosen.getSiblingFile (chosen.getFileName() + ".txt");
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
