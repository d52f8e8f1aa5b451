#pragma once

// What a path typed into a chooser's boxes stands for. A chooser lists names as they are, so what
// the user types is read the same way: a name is a name in the folder shown, "~" or "~root"
// included. Only the two forms a desktop user types on purpose are paths: one that begins with
// "/" (from the file system's root) and one that begins with "~/" (below the home folder).

#include <juce_core/juce_core.h>

/** The file that `typed` names while `shownFolder` is shown:
    - "/a/b" is that path; "~/a" is "a" below `homeFolder` ("~/" alone is the home folder);
    - anything else is a path below `shownFolder`, each of its "/"-separated parts one name taken
      as it stands ("~", "~root", "~x/y" are names in the folder shown);
    - "." parts and empty parts are skipped, and ".." steps up to the folder above, as in the
      file system (neither can be the name of an entry);
    - "" is `shownFolder` itself.
    Nothing is looked up on disk.
*/
juce::File resolveTypedPath (const juce::File& shownFolder, const juce::String& typed, const juce::File& homeFolder);

/** resolveTypedPath with the user's home folder (HOME, else the password database's entry). */
juce::File resolveTypedPath (const juce::File& shownFolder, const juce::String& typed);
