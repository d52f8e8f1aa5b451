#pragma once

// What another program can do to an output at the moment of its publish, for the publishing tests.

#include <juce_core/juce_core.h>

namespace testsupport
{
/** While it lives, every temporary output is a named one, as on file systems without O_TMPFILE. */
class NamedTemporariesOnly
{
public:
    NamedTemporariesOnly();
    ~NamedTemporariesOnly();

    JUCE_DECLARE_NON_COPYABLE (NamedTemporariesOnly)
};

/** Truncates every temporary output in `folder` to nothing, as another program would: a named one
    by its name, an unnamed one (O_TMPFILE) through this process's /proc/self/fd, the way another
    program of the same user reaches it through /proc/PID/fd. Returns how many it truncated.
*/
int truncateTemporariesIn (const juce::File& folder);

/** The entries directly in `folder`, sorted, links not followed: a folder's name ends in "/", a
    link's in "@".
*/
juce::StringArray entriesIn (const juce::File& folder);
}   // namespace testsupport
