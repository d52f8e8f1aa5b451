/*
 * Keeps its own vector of chooser entries and serves them as list rows drawn like JUCE's file
 * list. The selection lives in the list box as row numbers, so each change of entries finds the
 * previous selection again by its entry's bytes. A file asked for before its row exists is
 * remembered in wantedFile until addEntries brings it, setEntries switches folder or
 * forgetWantedFile drops it. Selection changes and activations go out through onSelectionChange
 * and onEntryActivated.
 */
#include "uikit/ChooserFileList.h"

#include <algorithm>

ChooserFileList::ChooserFileList()
    : juce::ListBox ({}, nullptr),
      juce::DirectoryContentsDisplayComponent (idleList)
{
    setTitle ("Files");
    setOutlineThickness (1);
    // The list is its own model, through the private ListBoxModel base.
    setModel (this);
}

ChooserFileList::~ChooserFileList()
{
    // The model base is destroyed before the ListBox base, so the list must stop pointing at it
    // first.
    setModel (nullptr);
}

void ChooserFileList::setEntries (std::vector<ChooserEntry> newEntries, bool sameFolder)
{
    // Read again, the same folder keeps its selected entry, found by its bytes.
    const auto keep = sameFolder ? selectedBytes() : std::string();

    if (! sameFolder)
        wantedFile = juce::File();

    // The old rows are deselected quietly before the entries change; the kept entry is then
    // selected again by its bytes.
    setSelectedRows ({}, juce::dontSendNotification);
    entries = std::move (newEntries);
    updateContent();
    selectEntryWithBytes (keep);

    if (! sameFolder)
        scrollToTop();

    repaint();
}

void ChooserFileList::addEntries (std::vector<ChooserEntry> run, const std::vector<size_t>& places)
{
    const auto keep = selectedBytes();
    // This is worked out before the run is moved in, and only while nothing is selected, so an
    // arriving wanted file never replaces a selection made meanwhile.
    const bool wantedArrives = keep.empty() && wantedFile != juce::File()
                               && std::any_of (run.begin(), run.end(), [this] (const ChooserEntry& entry)
                                               { return entry.file == wantedFile; });
    insertAtPlaces (entries, std::move (run), places);
    updateContent();
    selectEntryWithBytes (keep);

    if (wantedArrives)
        setSelectedFile (wantedFile);

    repaint();
}

std::string ChooserFileList::selectedBytes() const
{
    auto* current = getSelectedEntry();
    return current != nullptr ? current->bytes : std::string();
}

void ChooserFileList::selectEntryWithBytes (const std::string& bytes)
{
    juce::SparseSet<int> selection;
    // Every row with those bytes is selected, and empty bytes select none.
    for (size_t i = 0; i < entries.size() && ! bytes.empty(); ++i)
        if (entries[i].bytes == bytes)
            selection.addRange ({ (int) i, (int) i + 1 });

    setSelectedRows (selection, juce::dontSendNotification);
}

const ChooserEntry* ChooserFileList::getSelectedEntry() const
{
    // Only the first selected row counts.
    auto row = getSelectedRow (0);
    return juce::isPositiveAndBelow (row, (int) entries.size()) ? &entries[(size_t) row] : nullptr;
}

void ChooserFileList::setSelectedFile (const juce::File& file)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // An empty file never matches, so asking for it deselects all and leaves wantedFile empty.
        if (file != juce::File() && entries[i].file == file)
        {
            wantedFile = juce::File();
            selectRow ((int) i);
            return;
        }
    }

    // The file is not listed yet: addEntries selects it when it arrives.
    deselectAllRows();
    wantedFile = file;
}

int ChooserFileList::getNumSelectedFiles() const
{
    return getNumSelectedRows();
}

juce::File ChooserFileList::getSelectedFile (int) const
{
    auto* entry = getSelectedEntry();
    return entry != nullptr ? entry->file : juce::File();
}

void ChooserFileList::deselectAllFiles()
{
    deselectAllRows();
}

void ChooserFileList::scrollToTop()
{
    getVerticalScrollBar().setCurrentRangeStart (0);
}

//==============================================================================
int ChooserFileList::getNumRows()
{
    return (int) entries.size();
}

void ChooserFileList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Rows outside the entries draw nothing.
    if (! juce::isPositiveAndBelow (row, (int) entries.size()))
        return;

    const auto& entry = entries[(size_t) row];
    // Folders show neither a size nor a date.
    const auto sizeText = entry.isDirectory ? juce::String() : juce::File::descriptionOfSizeInBytes (entry.size);
    // The same date form as JUCE's own file list.
    const auto timeText = entry.isDirectory ? juce::String() : entry.modified.formatted ("%d %b '%y %H:%M");

    // No icon: the look-and-feel draws its folder or document picture, as for JUCE's own list.
    getLookAndFeel().drawFileBrowserRow (g, width, height, entry.file, entry.shownName, nullptr, sizeText, timeText,
                                         entry.isDirectory, rowIsSelected, row, *this);
}

juce::String ChooserFileList::getNameForRow (int row)
{
    return juce::isPositiveAndBelow (row, (int) entries.size()) ? entries[(size_t) row].shownName : juce::String();
}

void ChooserFileList::selectedRowsChanged (int)
{
    if (onSelectionChange != nullptr)
        onSelectionChange();
}

void ChooserFileList::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // A double-click takes the same path as Return.
    returnKeyPressed (row);
}

void ChooserFileList::returnKeyPressed (int row)
{
    // Copied: the handler may show another folder, which replaces the entries.
    if (juce::isPositiveAndBelow (row, (int) entries.size()) && onEntryActivated != nullptr)
        onEntryActivated (ChooserEntry (entries[(size_t) row]));
}
