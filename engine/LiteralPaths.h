#pragma once

// Names read from disk joined to their folders as the text they are. juce::File::getChildFile (and
// getSiblingFile and withFileExtension, which go through it) reads its argument as a path
// expression: a leading "~" becomes a home folder ("~" is $HOME, "~root" root's home, "~old" a path
// below the working folder), and "./" and "../" steps move the result. A file named "~take.wav" or
// a folder named "~" would then stand for something outside the folder it was listed in.

#include <juce_core/juce_core.h>

/** The entry called `name` inside `folder`: the folder's path, a separator and the name exactly as
    given. `name` is one entry's name as the system lists it (no separator); nothing in it is
    interpreted.
*/
juce::File childFileLiterally (const juce::File& folder, const juce::String& name);

/** The entry called `name` in the same folder as `file`, the name taken as it stands. */
juce::File siblingFileLiterally (const juce::File& file, const juce::String& name);

/** The file's name with its extension (from the last dot of the name) replaced by `extension`
    (".wav", say; a dot is added when it has none), in the same folder, taken as it stands.
*/
juce::File withFileExtensionLiterally (const juce::File& file, const juce::String& extension);

/** `folder` joined with a relative path whose parts are separated by "/": each part is one entry
    name, joined literally. Empty parts are skipped.
*/
juce::File joinPathLiterally (const juce::File& folder, const juce::String& relativePath);

/** The part of the file's path below `folder` ("Drums/Kick.wav"), compared as text: the folder's
    full path followed by a separator must begin the file's path, and no part after it may be
    empty, "." or "..". "" when the file does not lie below the folder (the folder itself included).
    Links are not looked at: a path is judged by what it says.
*/
juce::String pathBelowFolder (const juce::File& folder, const juce::File& file);

/** True when pathBelowFolder gives the file a place below the folder. */
bool liesBelowFolder (const juce::File& folder, const juce::File& file);
