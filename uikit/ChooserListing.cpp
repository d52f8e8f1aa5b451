#include "uikit/ChooserListing.h"

#include "engine/LiteralPaths.h"
#include "engine/platform/FolderListing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace
{
bool matchesAnyPattern (const juce::String& name, const juce::String& patterns)
{
    auto list = juce::StringArray::fromTokens (patterns, ";,", "\"'");
    list.trim();
    list.removeEmptyStrings();

    if (list.isEmpty())
        return true;

    // Names on this system are case-sensitive, so are the patterns that select them.
    for (const auto& pattern : list)
        if (name.matchesWildcard (pattern, false))
            return true;

    return false;
}

bool isHiddenName (const std::string& name)
{
    return ! name.empty() && name[0] == '.';
}

/** The entry called `name` in the folder at `folderPath`, its status read once (links followed,
    as when it is opened): a folder, or a file with its size and time. Something that cannot be
    looked at (a dangling link, an entry gone meanwhile) is listed as a file of no size.
*/
ChooserEntry entryNamed (const juce::File& folder, const std::string& folderPath, const std::string& name)
{
    ChooserEntry entry;
    entry.bytes = name;
    entry.shownName = nameFromBytes (name);

    struct stat info
    {
    };
    const bool known = ::stat ((folderPath + "/" + name).c_str(), &info) == 0;
    entry.isDirectory = known && S_ISDIR (info.st_mode);

    if (known && ! entry.isDirectory)
    {
        entry.size = (juce::int64) info.st_size;
        entry.modified = juce::Time ((juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000);
    }

    // A juce::String would change the bytes of a name that is not UTF-8: such an entry has no file.
    if (isValidUtf8 (name))
        entry.file = childFileLiterally (folder, juce::String::fromUTF8 (name.data(), (int) name.size()));

    return entry;
}
}   // namespace

//==============================================================================
int readChooserFolder (const juce::File& folder, const ChooserListingRules& rules,
                       const std::function<bool()>& keepGoing, const std::function<void (ChooserEntry&&)>& take)
{
    if (folder == juce::File())
        return ENOENT;

    const auto path = folder.getFullPathName().toStdString();

    return readFolderNames (path, keepGoing, [&] (const std::string& name)
                            {
        if (! rules.showHidden && isHiddenName (name))
            return;

        auto entry = entryNamed (folder, path, name);
        const bool wanted = entry.isDirectory ? rules.folders : (rules.files && matchesAnyPattern (entry.shownName, rules.filePatterns));

        if (wanted)
            take (std::move (entry)); });
}

std::vector<ChooserEntry> listChooserEntries (const juce::File& folder, const ChooserListingRules& rules)
{
    std::vector<ChooserEntry> entries;
    readChooserFolder (folder, rules, nullptr, [&] (ChooserEntry&& entry)
                       { entries.push_back (std::move (entry)); });
    std::sort (entries.begin(), entries.end(), listsBefore);
    return entries;
}

bool listsBefore (const ChooserEntry& a, const ChooserEntry& b)
{
    return listsNameBefore (a.shownName, b.shownName);
}

bool listsNameBefore (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b) < 0;
}
