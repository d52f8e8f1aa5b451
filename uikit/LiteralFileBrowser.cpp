#include "uikit/LiteralFileBrowser.h"

#include "engine/platform/FolderListing.h"
#include "uikit/TypedPath.h"

#include <cerrno>

namespace
{
using Flags = juce::FileBrowserComponent;

//==============================================================================
/** Where the parts sit, measured on screen on JUCE's own browser (they hold at every size). */
namespace measures
{
constexpr int sideMargin = 20;       // left and right of every part
constexpr int endMargin = 5;         // above the path row and below the file row
constexpr int rowHeight = 22;        // the path row and the file row
constexpr int upButtonSpace = 50;    // the up button with the gap before it, at the path row's end
constexpr int upButtonGap = 6;       // between the path box and the up button
constexpr int fileLabelSpace = 20;   // left of the file box, where its "file:" label reaches in
constexpr int listGap = 10;          // between the list and the rows above and below it
}   // namespace measures

struct BrowserParts
{
    juce::Rectangle<int> pathBox, upButton, list, fileBox;
};

BrowserParts placeBrowserParts (juce::Rectangle<int> bounds)
{
    using namespace measures;
    const auto inner = bounds.reduced (sideMargin, endMargin);
    const auto pathRow = inner.withHeight (rowHeight);
    const auto fileRow = inner.withTop (inner.getBottom() - rowHeight);

    BrowserParts parts;
    parts.pathBox = pathRow.withTrimmedRight (upButtonSpace);
    parts.upButton = pathRow.withLeft (pathRow.getRight() - upButtonSpace + upButtonGap);
    parts.fileBox = fileRow.withTrimmedLeft (fileLabelSpace);
    parts.list = inner.withTrimmedTop (rowHeight + listGap).withTrimmedBottom (rowHeight + listGap);
    return parts;
}

//==============================================================================
/** A folder's path as the path box shows it: "/" for the root, control characters escaped. */
juce::String shownPath (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return path.isEmpty() ? juce::String (juce::File::getSeparatorString()) : escapeControlCharacters (path);
}

/** The folder above, or none at the top of the file system. */
juce::File folderAbove (const juce::File& folder)
{
    const auto above = folder.getParentDirectory();
    return above != folder ? above : juce::File();
}

bool meansNoSuchFolder (int error)
{
    return error == ENOENT || error == ENOTDIR;
}

/** The chooser's word about something it cannot open, over the chooser. */
void sayCannotOpen (juce::Component* over, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, over);
}

juce::String goneMessage (const juce::String& shownName)
{
    return "The folder \"" + shownName + "\" is gone: it was moved or deleted.";
}
}   // namespace

//==============================================================================
LiteralFileBrowser::LiteralFileBrowser (int flagsIn, const juce::File& initialFileOrFolder, const juce::String& filePatterns)
    : flags (flagsIn)
{
    jassert (allows (Flags::saveMode) || allows (Flags::openMode));
    jassert (allows (Flags::canSelectFiles) || allows (Flags::canSelectDirectories));

    // Files are listed only where a file can be chosen; folders always, to find one's way.
    rules.files = allows (Flags::canSelectFiles);
    rules.filePatterns = filePatterns;

    auto firstFolder = initialFileOrFolder;
    juce::String proposedName;

    if (initialFileOrFolder == juce::File())
        firstFolder = juce::File::getCurrentWorkingDirectory();
    else if (! initialFileOrFolder.isDirectory())
    {
        firstFolder = initialFileOrFolder.getParentDirectory();
        proposedName = initialFileOrFolder.getFileName();
    }

    buildFileList();
    buildPathBox();
    buildFileBox (proposedName);
    lookAndFeelChanged();

    // The first folder shown does not join the path list; the folders shown after it do.
    setRoot (firstFolder);

    if (proposedName.isNotEmpty())
        setFileName (proposedName);

    // How often the browser looks whether this program came back to the front.
    constexpr int frontCheckMs = 2000;
    startTimer (frontCheckMs);
}

LiteralFileBrowser::~LiteralFileBrowser()
{
    stopTimer();
    reader.reset();
}

//==============================================================================
void LiteralFileBrowser::buildFileList()
{
    addAndMakeVisible (fileList);
    fileList.onSelectionChange = [this]
    { rowSelected(); };
    fileList.onEntryActivated = [this] (const ChooserEntry& entry)
    { entryActivated (entry); };
}

void LiteralFileBrowser::buildPathBox()
{
    addAndMakeVisible (pathBox);
    pathBox.setEditableText (true);
    fillPathListWithRoots();
    pathBox.onChange = [this]
    { pathBoxChanged(); };
}

void LiteralFileBrowser::buildFileBox (const juce::String& proposedName)
{
    addAndMakeVisible (fileBox);
    fileBox.setMultiLine (false);
    fileBox.setSelectAllWhenFocused (true);
    fileBox.setReadOnly (allows (Flags::filenameBoxIsReadOnly));
    fileBox.setText (proposedName, false);
    fileBox.onTextChange = [this]
    { fileBoxChanged(); };
    fileBox.onReturnKey = [this]
    { fileBoxReturn(); };

    addAndMakeVisible (fileLabel);
    fileLabel.attachToComponent (&fileBox, true);
}

void LiteralFileBrowser::fillPathListWithRoots()
{
    pathBox.clear (juce::dontSendNotification);
    pathItems.clear();

    juce::StringArray names, paths;
    juce::FileBrowserComponent::getDefaultRoots (names, paths);

    for (int i = 0; i < names.size(); ++i)
    {
        const bool separator = names[i].isEmpty();
        pathItems.add (separator ? juce::File() : juce::File (paths[i]));

        if (separator)
            pathBox.addSeparator();
        else
            pathBox.addItem (names[i], pathItems.size());
    }

    // The folders shown come below the roots.
    pathBox.addSeparator();
}

void LiteralFileBrowser::makeUpButton()
{
    upButton.reset (getLookAndFeel().createFileBrowserGoUpButton());

    if (upButton == nullptr)
        return;

    addAndMakeVisible (*upButton);
    upButton->setTooltip ("Go up to parent directory");
    upButton->onClick = [this]
    { goUp(); };
    updateUpButton();
}

void LiteralFileBrowser::updateUpButton()
{
    if (upButton != nullptr)
        upButton->setEnabled (folderAbove (root).isDirectory());
}

//==============================================================================
void LiteralFileBrowser::setRoot (const juce::File& folder)
{
    const bool sameFolder = folder == root;

    if (! sameFolder)
        rootJoinsPathList = root != juce::File();

    root = folder;
    pathBox.setText (shownPath (root), juce::dontSendNotification);
    updateUpButton();
    startReading (sameFolder);

    if (! sameFolder)
        tellChange();
}

void LiteralFileBrowser::goUp()
{
    if (auto above = folderAbove (root); above != juce::File())
        setRoot (above);
}

void LiteralFileBrowser::refresh()
{
    startReading (true);
}

void LiteralFileBrowser::setFileName (const juce::String& name)
{
    boxFromRow.reset();
    fileBox.setText (name, false);
    fileList.setSelectedFile (resolveTypedPath (root, name));
    tellChange();
}

//==============================================================================
void LiteralFileBrowser::startReading (bool keepRowsUntilRead)
{
    // A first filling cut short has only part of the rows: it starts again from none.
    const bool fillingCutShort = reader != nullptr && ! rowsOfRereading.has_value();
    reader.reset();

    if (keepRowsUntilRead && ! fillingCutShort)
        rowsOfRereading.emplace();
    else
    {
        rowsOfRereading.reset();
        fileList.setEntries ({}, false);
    }

    reader = std::make_unique<ChooserFolderReader> (
        root, rules, [this] (std::vector<ChooserEntry> run, std::vector<size_t> places)
        { rowsArrived (std::move (run), places); },
        [this] (int error)
        { readingEnded (error); });
}

void LiteralFileBrowser::rowsArrived (std::vector<ChooserEntry> run, const std::vector<size_t>& places)
{
    folderProvedThere();

    if (rowsOfRereading.has_value())
        insertAtPlaces (*rowsOfRereading, std::move (run), places);
    else
        fileList.addEntries (std::move (run), places);
}

void LiteralFileBrowser::readingEnded (int error)
{
    reader.reset();

    if (meansNoSuchFolder (error))
    {
        folderGone();
        return;
    }

    folderProvedThere();

    if (rowsOfRereading.has_value())
    {
        fileList.setEntries (std::move (*rowsOfRereading), true);
        rowsOfRereading.reset();
    }

    tellChange();
}

void LiteralFileBrowser::folderProvedThere()
{
    climbingFromGoneFolder = false;

    if (std::exchange (rootJoinsPathList, false))
        rememberInPathList (root);
}

void LiteralFileBrowser::folderGone()
{
    // Said once for the folder the user went to; the folders above it that are gone too are
    // passed on the way up without a word.
    if (! std::exchange (climbingFromGoneFolder, true))
        sayCannotOpen (this, "Cannot open this folder", goneMessage (escapeControlCharacters (root.getFileName())));

    if (auto above = folderAbove (root); above != juce::File())
    {
        setRoot (above);
        return;
    }

    rowsOfRereading.reset();
    fileList.setEntries ({}, false);
    tellChange();
}

void LiteralFileBrowser::rememberInPathList (const juce::File& folder)
{
    if (folder == juce::File() || pathItems.contains (folder))
        return;

    pathItems.add (folder);
    pathBox.addItem (shownPath (folder), pathItems.size());
}

void LiteralFileBrowser::timerCallback()
{
    const bool inFront = juce::Process::isForegroundProcess();

    if (std::exchange (wasForeground, inFront) != inFront && inFront)
        refresh();
}

//==============================================================================
juce::File LiteralFileBrowser::getSelectedFile() const
{
    const auto text = fileBox.getText();

    if (allows (Flags::canSelectDirectories) && text.isEmpty())
        return root;

    if (boxFromRow.has_value() && boxFromRow->first == text)
        return boxFromRow->second.file;

    return resolveTypedPath (root, text);
}

bool LiteralFileBrowser::currentFileIsValid() const
{
    const auto chosen = getSelectedFile();

    if (chosen == juce::File())
        return false;

    if (chosen.isDirectory())
        return allows (Flags::canSelectDirectories);

    return allows (Flags::canSelectFiles) && (isSaveMode() || chosen.exists());
}

void LiteralFileBrowser::recheckInvalidChoice()
{
    const auto chosen = getSelectedFile();

    if (chosen == root)
    {
        // Read again: a folder shown that has gone says so and gives way to the one above.
        refresh();
        return;
    }

    const bool rowStillNamed = boxFromRow.has_value() && boxFromRow->first == fileBox.getText();

    if (rowStillNamed && boxFromRow->second.isDirectory && chosen != juce::File() && ! chosen.isDirectory())
    {
        sayCannotOpen (this, "Cannot open this folder", goneMessage (boxFromRow->second.shownName));
        refresh();
    }
}

bool LiteralFileBrowser::isSaveMode() const noexcept
{
    return allows (Flags::saveMode);
}

juce::String LiteralFileBrowser::getActionVerb() const
{
    if (! isSaveMode())
        return "Open";

    return allows (Flags::canSelectDirectories) ? "Choose" : "Save";
}

//==============================================================================
void LiteralFileBrowser::resized()
{
    const auto parts = placeBrowserParts (getLocalBounds());
    pathBox.setBounds (parts.pathBox);
    fileList.setBounds (parts.list);
    fileBox.setBounds (parts.fileBox);

    if (upButton != nullptr)
        upButton->setBounds (parts.upButton);
}

void LiteralFileBrowser::lookAndFeelChanged()
{
    makeUpButton();

    pathBox.setColour (juce::ComboBox::backgroundColourId, findColour (Flags::currentPathBoxBackgroundColourId));
    pathBox.setColour (juce::ComboBox::textColourId, findColour (Flags::currentPathBoxTextColourId));
    pathBox.setColour (juce::ComboBox::arrowColourId, findColour (Flags::currentPathBoxArrowColourId));
    fileBox.setColour (juce::TextEditor::backgroundColourId, findColour (Flags::filenameBoxBackgroundColourId));
    fileBox.applyColourToAllText (findColour (Flags::filenameBoxTextColourId));

    resized();
    repaint();
}

bool LiteralFileBrowser::keyPressed (const juce::KeyPress& key)
{
    const bool ctrlH = key.getModifiers().isCommandDown() && (key.getKeyCode() == 'H' || key.getKeyCode() == 'h');

    if (! ctrlH)
        return false;

    rules.showHidden = ! rules.showHidden;
    refresh();
    return true;
}

//==============================================================================
void LiteralFileBrowser::pathBoxChanged()
{
    const auto id = pathBox.getSelectedId();

    if (juce::isPositiveAndBelow (id - 1, pathItems.size()) && pathItems[id - 1] != juce::File())
        setRoot (pathItems[id - 1]);
    else
        goToTypedPath (pathBox.getText().trim().unquoted());
}

void LiteralFileBrowser::goToTypedPath (const juce::String& typed)
{
    if (typed.isEmpty() || typed == shownPath (root))
        return;

    // A path typed into the path box leads to the nearest folder on its way that is there.
    for (auto folder = resolveTypedPath (root, typed); folder != juce::File(); folder = folderAbove (folder))
    {
        if (folder.isDirectory())
        {
            setRoot (folder);
            break;
        }
    }

    pathBox.setText (shownPath (root), juce::dontSendNotification);
}

void LiteralFileBrowser::fileBoxChanged()
{
    if (boxFromRow.has_value() && boxFromRow->first != fileBox.getText())
        boxFromRow.reset();

    // A name the user types is not waiting for its row any more.
    fileList.forgetWantedFile();
    tellChange();
}

void LiteralFileBrowser::fileBoxReturn()
{
    const auto chosen = getSelectedFile();

    if (chosen == juce::File())
    {
        // The box holds a row's name that cannot be handed on: it says why, as the row does.
        if (boxFromRow.has_value())
            entryActivated (ChooserEntry (boxFromRow->second));
        return;
    }

    if (chosen.isDirectory())
    {
        enterFolder (chosen, ! allows (Flags::doNotClearFileNameOnRootChange));
        return;
    }

    // A path to a file: its folder is shown with its name in the box.
    if (fileBox.getText().containsChar ('/') && chosen.getParentDirectory().isDirectory())
    {
        setRoot (chosen.getParentDirectory());
        setFileName (chosen.getFileName());
        return;
    }

    if (onActionRequested != nullptr)
        onActionRequested();
}

void LiteralFileBrowser::rowSelected()
{
    if (auto* entry = fileList.getSelectedEntry())
    {
        const bool choosable = allows (entry->isDirectory ? Flags::canSelectDirectories : Flags::canSelectFiles);

        if (choosable && ! fileBox.isReadOnly())
        {
            fileBox.setText (entry->shownName, false);
            boxFromRow = std::make_pair (entry->shownName, *entry);
        }
    }

    tellChange();
}

void LiteralFileBrowser::entryActivated (const ChooserEntry& entry)
{
    if (entry.file == juce::File())
    {
        sayCannotOpen (this, entry.isDirectory ? "Cannot open this folder" : "Cannot choose this file",
                       "The name \"" + entry.shownName + "\" is not valid UTF-8. Rename it to use it here.");
        return;
    }

    if (entry.isDirectory)
    {
        // The box keeps a file name the user is about to save under; a folder's name goes.
        enterFolder (entry.file, allows (Flags::canSelectDirectories) && ! allows (Flags::doNotClearFileNameOnRootChange));
        return;
    }

    if (onActionRequested != nullptr)
        onActionRequested();
}

void LiteralFileBrowser::enterFolder (const juce::File& folder, bool clearBox)
{
    setRoot (folder);

    if (clearBox)
        clearFileBox();

    tellChange();
}

void LiteralFileBrowser::clearFileBox()
{
    boxFromRow.reset();
    fileBox.setText ({}, false);
}

void LiteralFileBrowser::tellChange()
{
    if (onChange != nullptr)
        onChange();
}
