#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

/** What stands at a path, links followed. */
enum class FileKind
{
    missing,   // nothing (or a link that leads nowhere)
    regularFile,
    folder,
    pipe,   // a FIFO
    socket,
    device,      // a character or block device
    unreadable   // its status cannot be read (the reason is in the entry's error)
};

/** The kind of what stands at `path` (raw bytes); errorCode receives errno when unreadable. */
FileKind fileKindAt (const std::string& path, int* errorCode = nullptr);

/** True when a regular file stands at the path (links followed). Only such a file may be opened
    by a reader: opening a pipe or a device can wait for ever.
*/
bool isRegularFileAt (const juce::File& file);

/** One entry of a folder, as the system names it. */
struct FolderEntry
{
    std::string name;   // raw bytes: need not be valid UTF-8
    FileKind kind = FileKind::missing;
    int error = 0;   // errno when kind is unreadable
};

/** A folder's entries ("." and ".." left out), in the order the system gives them. `error` is
    errno when the folder could not be opened or read to the end, else 0.
*/
struct FolderListing
{
    std::vector<FolderEntry> entries;
    int error = 0;
};

/** Hands the name of every entry of the folder at `folderPath` (raw bytes; "." and ".." left
    out) to `take`, in the order the system gives them, read with the system's own calls.
    `keepGoing` (when given) is asked before each entry: false ends the read there. Returns errno
    when the folder could not be opened or read to the end, else 0, also when stopped. Any thread.
*/
int readFolderNames (const std::string& folderPath, const std::function<bool()>& keepGoing,
                     const std::function<void (const std::string& name)>& take);

/** Lists a folder with the system's own calls, so that names that are not valid UTF-8 are seen
    as they are, and a folder that cannot be read says so instead of looking empty. Stops early
    (with what it has) when the calling thread is told to exit.
*/
FolderListing listFolder (const juce::File& folder);

/** A name or path as one line of text: a line break, tab or other control character (and the
    Unicode line and paragraph separators) is shown escaped ("\n", "\r", "\t", "\x1B", "\u2028"),
    so that one file stays one row of a report or log. Everything else is kept as it is.
*/
juce::String escapeControlCharacters (const juce::String& text);

/** The name as a text that shows every byte: valid UTF-8 stays, every other byte becomes "\xNN",
    and control characters are escaped as by escapeControlCharacters.
*/
juce::String nameFromBytes (const std::string& name);

/** True when the bytes are valid UTF-8. */
bool isValidUtf8 (const std::string& bytes);
