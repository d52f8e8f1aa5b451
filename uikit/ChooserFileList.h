#pragma once

// The list of a chooser: one row per entry of the folder shown, drawn by the look-and-feel's own
// file-browser row (the look of JUCE's file list), with each entry's name as the listing gives it.
// JUCE's own list names every row through getChildFile, which reads a leading "~" as a home
// folder, so this one keeps its entries itself. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/ChooserListing.h"

#include <functional>
#include <vector>

namespace chooserfilelist_detail
{
/** The look-and-feel draws a row only for a DirectoryContentsDisplayComponent, which must name a
    DirectoryContentsList: this one is never given a folder and never reads anything.
*/
struct IdleContentsList
{
    juce::TimeSliceThread idleThread { "idle chooser list" };
    juce::DirectoryContentsList idleList { nullptr, idleThread };
};
}   // namespace chooserfilelist_detail

class ChooserFileList : private chooserfilelist_detail::IdleContentsList,
                        public juce::ListBox,
                        public juce::DirectoryContentsDisplayComponent,
                        private juce::ListBoxModel
{
public:
    /** An empty list with JUCE's file-list outline; entries come with setEntries. */
    ChooserFileList();
    ~ChooserFileList() override;

    /** Shows these entries, scrolled to the top when the folder changed; for the same folder the
        selected entry stays selected when it is still listed. Tells no selection change.
    */
    void setEntries (std::vector<ChooserEntry> newEntries, bool sameFolder);
    /** Adds a run of entries while a folder is being read, each at its place among the rows
        (insertAtPlaces); the selected entry stays selected and nothing scrolls. When a file asked
        for by setSelectedFile arrives while nothing is selected, its row is selected (told).
    */
    void addEntries (std::vector<ChooserEntry> run, const std::vector<size_t>& places);
    /** Forgets the file that setSelectedFile asked for before its row was listed. */
    void forgetWantedFile() { wantedFile = juce::File(); }
    /** The entries shown, in row order. */
    const std::vector<ChooserEntry>& getEntries() const noexcept { return entries; }
    /** The entry of the selected row, or nullptr. */
    const ChooserEntry* getSelectedEntry() const;
    /** Selects the row whose entry is this file; deselects all when none is, and selects it when
        it arrives later through addEntries (the folder is still being read).
    */
    void setSelectedFile (const juce::File& file) override;

    /** The selection changed (by the mouse, the keyboard or setSelectedFile). */
    std::function<void()> onSelectionChange;
    /** A row was double-clicked or Return pressed on it. */
    std::function<void (const ChooserEntry&)> onEntryActivated;

    // DirectoryContentsDisplayComponent: the selected entry's file (empty when it has none).
    int getNumSelectedFiles() const override;
    juce::File getSelectedFile (int index) const override;
    void deselectAllFiles() override;
    void scrollToTop() override;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::String getNameForRow (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    std::string selectedBytes() const;
    void selectEntryWithBytes (const std::string& bytes);

    std::vector<ChooserEntry> entries;
    juce::File wantedFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChooserFileList)
};
