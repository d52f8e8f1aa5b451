#pragma once

// What a chooser lists of one folder: every entry under the name the system gives it, read with
// the system's own calls. A name that begins with "~" is that name, and a name whose bytes are not
// UTF-8 is shown with those bytes spelled out ("\xFF"); such an entry cannot be handed on as a
// juce::File (a juce::String would change its bytes), so it has none.

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

/** One listed entry. */
struct ChooserEntry
{
    std::string bytes;          // the name as the system gives it
    juce::String shownName;     // the name as shown: every byte visible, control characters escaped
    juce::File file;            // the entry, joined literally; empty when the name is not UTF-8
    bool isDirectory = false;   // links followed, as when the entry is opened
    juce::int64 size = 0;
    juce::Time modified;
};

/** Which entries a chooser shows. */
struct ChooserListingRules
{
    bool folders = true;
    bool files = true;
    /** Wildcards for files, separated by ";" or "," ("*.txt"); empty or "*" shows every file. */
    juce::String filePatterns = "*";
    /** Names beginning with "." are hidden unless this is set. */
    bool showHidden = false;
};

/** The folder's entries that the rules let through, in list order (listsBefore). An unreadable or
    missing folder lists nothing. Any thread; it reads the disk, so not on the message thread
    where a folder may be large or slow.
*/
std::vector<ChooserEntry> listChooserEntries (const juce::File& folder, const ChooserListingRules& rules);

/** Reads the folder's entries that the rules let through in the order the system gives them,
    handing each to `take`, with one status read per entry. `keepGoing` is asked before each entry;
    false ends the read there. Returns errno when the folder could not be opened or read to the end
    (ENOENT or ENOTDIR: there is no such folder), else 0, also when stopped. Any thread.
*/
int readChooserFolder (const juce::File& folder, const ChooserListingRules& rules,
                       const std::function<bool()>& keepGoing, const std::function<void (ChooserEntry&&)>& take);

/** The order of a chooser's rows: natural order of the shown names, case ignored. */
bool listsBefore (const ChooserEntry& a, const ChooserEntry& b);
/** The same order for shown names alone. */
bool listsNameBefore (const juce::String& a, const juce::String& b);

/** Puts each row of `run` among `rows` at its place, with no comparison: `places[k]` is the
    number of the old rows that come before `run[k]`, and the places do not decrease. Each old row
    moves at most once. (For the chooser's entries, and for the names a reader keeps in step.)
*/
template <typename Row>
void insertAtPlaces (std::vector<Row>& rows, std::vector<Row> run, const std::vector<size_t>& places)
{
    jassert (places.size() == run.size());

    // Filled from the back in place: the old rows after a new row's place move up past it.
    auto oldRowsLeft = rows.size();
    rows.resize (rows.size() + run.size());
    auto write = rows.size();

    for (auto next = run.size(); next-- > 0;)
    {
        while (oldRowsLeft > places[next])
            rows[--write] = std::move (rows[--oldRowsLeft]);

        rows[--write] = std::move (run[next]);
    }
}
