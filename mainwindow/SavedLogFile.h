#pragma once

// Saving the log view as a text file: the name and folder proposed to the user, the name a chosen
// file is saved under, and the write itself, which replaces an existing file only after the new
// text has been written in full. Message thread only (the write is synchronous).

#include "mainwindow/TerminalLine.h"

#include <vector>

/** The text of the log view as shown: each display line's runs joined without separators,
    followed by "\n". Colours are dropped.
*/
juce::String savedLogText (const std::vector<TerminalLine>& lines);

/** "trimwell log " + now as "%Y-%m-%d %H.%M.%S" + ".txt", in the target folder when it is an
    existing folder, else in the user's documents folder, else (where that folder does not exist,
    as on many Linux systems) in the home folder.
*/
juce::File proposedSavedLogFile (const juce::File& targetFolder, juce::Time now);

/** The file a chosen file is saved as: ".txt" appended to a name without extension; a name with
    any extension ("." alone included) unchanged.
*/
juce::File savedLogFileFor (const juce::File& chosen);

/** Writes text to target as UTF-8 without a byte-order mark, every "\n" as "\r\n", through a
    hidden temporary file created in the target's folder (through a descriptor of that folder,
    held from the start), written, synced and renamed onto the target's name in that folder, which
    replaces an existing file in one step. Returns false, leaving the target as it was, when the
    folder cannot be opened, the target is a folder, the temporary file cannot be created, a write,
    the sync or the close fails, or the rename fails. The temporary file is removed in every case.
*/
bool writeLogTextFile (const juce::File& target, const juce::String& text);
