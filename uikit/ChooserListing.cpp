#include "uikit/ChooserListing.h"

#include "engine/LiteralPaths.h"
#include "engine/platform/FolderListing.h"

#include <algorithm>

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
}   // namespace

std::vector<ChooserEntry> listChooserEntries (const juce::File& folder, const ChooserListingRules& rules)
{
    std::vector<ChooserEntry> entries;

    if (folder == juce::File())
        return entries;

    for (auto& listed : listFolder (folder).entries)
    {
        if (! rules.showHidden && ! listed.name.empty() && listed.name[0] == '.')
            continue;

        ChooserEntry entry;
        entry.bytes = listed.name;
        entry.shownName = nameFromBytes (listed.name);
        entry.isDirectory = listed.kind == FileKind::folder;

        if (entry.isDirectory ? ! rules.folders : (! rules.files || ! matchesAnyPattern (entry.shownName, rules.filePatterns)))
            continue;

        if (isValidUtf8 (listed.name))
        {
            entry.file = childFileLiterally (folder, juce::String::fromUTF8 (listed.name.data(), (int) listed.name.size()));

            if (! entry.isDirectory)
            {
                entry.size = entry.file.getSize();
                entry.modified = entry.file.getLastModificationTime();
            }
        }

        entries.push_back (std::move (entry));
    }

    std::sort (entries.begin(), entries.end(), [] (const ChooserEntry& a, const ChooserEntry& b)
               { return a.shownName.compareNatural (b.shownName) < 0; });
    return entries;
}
