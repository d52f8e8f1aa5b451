#include "uikit/LiteralFileBrowser.h"

#include "uikit/ComponentNames.h"
#include "uikit/TypedPath.h"

#include <cerrno>
#include <cstring>

namespace
{
using Flags = juce::FileBrowserComponent;
namespace names = Tamvox::ui::names;

//==============================================================================
/** Where the parts sit (they hold at every size). */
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

/** The folder above, or none at the top of the file system. Works on the text alone. */
juce::File folderAbove (const juce::File& folder)
{
    const auto above = folder.getParentDirectory();
    return above != folder ? above : juce::File();
}

bool meansNoSuchFolder (int error)
{
    return error == ENOENT || error == ENOTDIR;
}

/** What stands at the file, asked on the asker's thread. */
FileKind kindAt (const juce::File& file)
{
    return fileKindAt (file.getFullPathName().toStdString());
}

const juce::String cannotOpenFolder ("Cannot open this folder");

juce::String goneMessage (const juce::String& shownName)
{
    return "The folder \"" + shownName + "\" is gone: it was moved or deleted.";
}

juce::String missingMessage (const juce::String& shownName)
{
    return "The folder \"" + shownName + "\" does not exist.";
}

juce::String cannotStartMessage (const juce::String& what, int error)
{
    const auto why = error == ENOMEM ? juce::String ("there is not enough memory")
                                     : "the system would not start another thread (" + juce::String (std::strerror (error)) + ")";
    return "The chooser could not start " + what + ": " + why + ". Close it and try again.";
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

    buildFileList();
    buildPathBox();
    buildFileBox();
    lookAndFeelChanged();

    if (asker.startError() != 0)
        warn ("Cannot look at folders", cannotStartMessage ("looking at folders", asker.startError()));

    showInitial (initialFileOrFolder);
    askForDesktopFolder();

    // How often the browser looks whether this program came back to the front.
    constexpr int frontCheckMs = 2000;
    startTimer (frontCheckMs);
}

LiteralFileBrowser::~LiteralFileBrowser()
{
    stopTimer();
    reader.reset();
}

void LiteralFileBrowser::showInitial (const juce::File& initial)
{
    if (initial == juce::File())
    {
        setRoot (juce::File::getCurrentWorkingDirectory(), false);
        return;
    }

    if (isSaveMode() && allows (Flags::canSelectFiles))
    {
        // Saving proposes a file: its folder is shown with its name in the box, and only when
        // the initial proves to be a folder is that shown instead.
        setRoot (initial.getParentDirectory(), false);
        setFileName (initial.getFileName());

        const auto proposedName = initial.getFileName();
        ask<FileKind> (
            "initial", [initial]
            { return kindAt (initial); },
            [this, initial, proposedName] (std::optional<FileKind> kind)
            {
                if (kind == FileKind::folder && root == initial.getParentDirectory() && fileBox.getText() == proposedName)
                    enterFolder (initial, true);
            });
        return;
    }

    // A folder to show, unless its reading finds a file there (or nothing): then its folder is
    // shown with its name proposed, as JUCE's browser does.
    setRoot (initial, false);
    rootMayBeProposedFile = true;
}

//==============================================================================
void LiteralFileBrowser::buildFileList()
{
    fileList.setName (names::chooserFileList);
    addAndMakeVisible (fileList);
    fileList.onSelectionChange = [this]
    { rowSelected(); };
    fileList.onEntryActivated = [this] (const ChooserEntry& entry)
    { entryActivated (entry); };
}

void LiteralFileBrowser::buildPathBox()
{
    pathBox.setName (names::chooserPathBox);
    addAndMakeVisible (pathBox);
    pathBox.setEditableText (true);

    // "/" and the home folder need no look at the disk (the home folder is HOME); the Desktop
    // folder's place is read from the user's settings, so it joins when the asker has it.
    roots = { { "/", juce::File ("/") }, { "Home folder", juce::File::getSpecialLocation (juce::File::userHomeDirectory) } };
    rebuildPathList();
    pathBox.onChange = [this]
    { pathBoxChanged(); };
}

void LiteralFileBrowser::askForDesktopFolder()
{
    ask<juce::File> (
        "desktop", []
        { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); },
        [this] (std::optional<juce::File> desktop)
        {
            if (! desktop.has_value() || *desktop == juce::File())
                return;
            roots.push_back ({ "Desktop", *desktop });
            rebuildPathList();
        });
}

void LiteralFileBrowser::buildFileBox()
{
    fileBox.setName (names::chooserFileNameBox);
    addAndMakeVisible (fileBox);
    fileBox.setMultiLine (false);
    fileBox.setSelectAllWhenFocused (true);
    fileBox.setReadOnly (allows (Flags::filenameBoxIsReadOnly));
    fileBox.onTextChange = [this]
    { fileBoxChanged(); };
    fileBox.onReturnKey = [this]
    { fileBoxReturn(); };

    fileLabel.setName (names::chooserFileNameLabel);
    fileLabel.setText ("file:", juce::dontSendNotification);
    addAndMakeVisible (fileLabel);
    fileLabel.attachToComponent (&fileBox, true);
}

void LiteralFileBrowser::rebuildPathList()
{
    const auto text = pathBox.getText();
    pathBox.clear (juce::dontSendNotification);
    pathItems.clear();

    for (const auto& item : roots)
    {
        pathItems.add (item.folder);
        pathBox.addItem (item.name, pathItems.size());
    }

    // The folders shown come below the roots.
    pathItems.add (juce::File());
    pathBox.addSeparator();

    for (const auto& folder : foldersShown)
    {
        pathItems.add (folder);
        pathBox.addItem (shownPath (folder), pathItems.size());
    }

    pathBox.setText (text, juce::dontSendNotification);
}

void LiteralFileBrowser::makeUpButton()
{
    upButton.reset (getLookAndFeel().createFileBrowserGoUpButton());

    if (upButton == nullptr)
        return;

    upButton->setName (names::chooserUpButton);
    addAndMakeVisible (*upButton);
    upButton->setTooltip ("Go up to parent directory");
    upButton->onClick = [this]
    { goUp(); };
    updateUpButton();
}

void LiteralFileBrowser::updateUpButton()
{
    // The folder above one that is there is there too: no need to ask.
    if (upButton != nullptr)
        upButton->setEnabled (folderAbove (root) != juce::File());
}

//==============================================================================
void LiteralFileBrowser::setRoot (const juce::File& folder, bool seenToExist)
{
    const bool sameFolder = folder == root;

    if (! sameFolder)
    {
        rootJoinsPathList = root != juce::File();
        rootSeen = seenToExist;
    }

    rootMayBeProposedFile = false;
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
        setRoot (above, rootSeen);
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

    int startError = 0;

    try
    {
        reader = std::make_unique<ChooserFolderReader> (
            root, rules, [this] (std::vector<ChooserEntry> run, std::vector<size_t> places)
            { rowsArrived (std::move (run), places); },
            [this] (int error)
            { readingEnded (error); });
        startError = reader->startError();
    }
    catch (const std::bad_alloc&)
    {
        startError = ENOMEM;
    }

    if (startError != 0)
        readingCouldNotStart (startError);
}

void LiteralFileBrowser::readingCouldNotStart (int error)
{
    reader.reset();
    rowsOfRereading.reset();
    warn (cannotOpenFolder, cannotStartMessage ("reading the folder \"" + escapeControlCharacters (root.getFileName()) + "\"", error));
    tellChange();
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
        if (std::exchange (rootMayBeProposedFile, false))
        {
            // The initial was a file, or a name not yet taken: proposed in its folder.
            const auto proposed = root;
            setRoot (proposed.getParentDirectory(), false);
            setFileName (proposed.getFileName());
            return;
        }

        folderNotThere();
        return;
    }

    folderProvedThere();

    // A folder that cannot be read says so instead of looking empty (once, not at each re-read).
    if (error != 0 && ! rowsOfRereading.has_value())
        warn (cannotOpenFolder, "The folder \"" + escapeControlCharacters (root.getFileName()) + "\" cannot be read: "
                                    + juce::String (std::strerror (error)) + ".");

    if (rowsOfRereading.has_value())
    {
        fileList.setEntries (std::move (*rowsOfRereading), true);
        rowsOfRereading.reset();
    }

    tellChange();
}

void LiteralFileBrowser::folderProvedThere()
{
    climbingFromMissingFolder = false;
    rootMayBeProposedFile = false;
    rootSeen = true;

    if (std::exchange (rootJoinsPathList, false))
        rememberInPathList (root);
}

void LiteralFileBrowser::folderNotThere()
{
    // Said once for the folder the user went to; the folders above it that are not there either
    // are passed on the way up without a word.
    if (! std::exchange (climbingFromMissingFolder, true))
    {
        const auto name = escapeControlCharacters (root.getFileName());
        warn (cannotOpenFolder, rootSeen ? goneMessage (name) : missingMessage (name));
    }

    if (auto above = folderAbove (root); above != juce::File())
    {
        setRoot (above, false);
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

    foldersShown.push_back (folder);
    rebuildPathList();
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

std::optional<FileKind> LiteralFileBrowser::knownKindOfChoice() const
{
    const auto chosen = getSelectedFile();

    if (chosen == juce::File())
        return std::nullopt;

    if (lastAnswer.has_value() && lastAnswer->first == chosen)
        return lastAnswer->second;

    if (chosen == root && rootSeen && reader == nullptr)
        return FileKind::folder;

    if (boxFromRow.has_value() && boxFromRow->first == fileBox.getText())
        return boxFromRow->second.isDirectory ? FileKind::folder : FileKind::regularFile;

    return std::nullopt;
}

bool LiteralFileBrowser::isValidChoice (const juce::File& chosen, FileKind kind) const
{
    if (chosen == juce::File())
        return false;

    if (kind == FileKind::folder)
        return allows (Flags::canSelectDirectories);

    return allows (Flags::canSelectFiles) && (isSaveMode() || kind != FileKind::missing);
}

bool LiteralFileBrowser::choiceIsKnownInvalid() const
{
    const auto chosen = getSelectedFile();

    if (chosen == juce::File())
        return true;

    const auto kind = knownKindOfChoice();
    return kind.has_value() && ! isValidChoice (chosen, *kind);
}

void LiteralFileBrowser::learnKind (const juce::File& file, FileKind kind)
{
    lastAnswer = std::make_pair (file, kind);
}

void LiteralFileBrowser::choiceRefused (const juce::File& chosen, FileKind kind)
{
    learnKind (chosen, kind);

    if (chosen == root)
    {
        // Read again: a folder shown that has gone says so and gives way to the one above.
        refresh();
        tellChange();
        return;
    }

    const bool rowStillNamed = boxFromRow.has_value() && boxFromRow->first == fileBox.getText();

    if (rowStillNamed && boxFromRow->second.isDirectory && kind != FileKind::folder)
    {
        warn (cannotOpenFolder, goneMessage (boxFromRow->second.shownName));
        refresh();
    }

    tellChange();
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
    {
        // A folder shown before was seen; a fixed root ("Desktop") may never have existed.
        const auto& folder = pathItems[id - 1];
        setRoot (folder, std::find (foldersShown.begin(), foldersShown.end(), folder) != foldersShown.end());
    }
    else
        goToTypedPath (pathBox.getText().trim().unquoted());
}

void LiteralFileBrowser::goToTypedPath (const juce::String& typed)
{
    if (typed.isEmpty() || typed == shownPath (root))
        return;

    // A path typed into the path box leads to the nearest folder on its way that is there.
    const auto target = resolveTypedPath (root, typed);
    ask<juce::File> (
        "typed path", [target]
        {
                         for (auto folder = target; folder != juce::File(); folder = folderAbove (folder))
                             if (kindAt (folder) == FileKind::folder)
                                 return folder;
                         return juce::File(); },
        [this, typed] (std::optional<juce::File> found)
        {
            // Only while the box still holds what was typed.
            if (pathBox.getText().trim().unquoted() != typed)
                return;
            if (found.has_value() && *found != juce::File())
                setRoot (*found, true);
            pathBox.setText (shownPath (root), juce::dontSendNotification);
        });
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

    struct Kinds
    {
        FileKind chosen = FileKind::missing, parent = FileKind::missing;
    };
    const auto text = fileBox.getText();
    const bool isPath = text.containsChar ('/');

    ask<Kinds> (
        "return", [chosen, isPath]
        {
                    Kinds kinds;
                    kinds.chosen = kindAt (chosen);
                    if (isPath && kinds.chosen != FileKind::folder)
                        kinds.parent = kindAt (chosen.getParentDirectory());
                    return kinds; },
        [this, chosen, text, isPath] (std::optional<Kinds> kinds)
        {
            if (! kinds.has_value() || fileBox.getText() != text || getSelectedFile() != chosen)
                return;

            learnKind (chosen, kinds->chosen);

            if (kinds->chosen == FileKind::folder)
            {
                enterFolder (chosen, ! allows (Flags::doNotClearFileNameOnRootChange));
                return;
            }

            // A path to a file: its folder is shown with its name in the box.
            if (isPath && kinds->parent == FileKind::folder)
            {
                setRoot (chosen.getParentDirectory(), true);
                setFileName (chosen.getFileName());
                return;
            }

            tellChange();
            if (onActionRequested != nullptr)
                onActionRequested();
        });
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
        warn (entry.isDirectory ? cannotOpenFolder : juce::String ("Cannot choose this file"),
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
    setRoot (folder, true);

    if (clearBox)
        clearFileBox();

    tellChange();
}

void LiteralFileBrowser::clearFileBox()
{
    boxFromRow.reset();
    fileBox.setText ({}, false);
}

void LiteralFileBrowser::askAboutChoice()
{
    const auto chosen = getSelectedFile();

    if (chosen == juce::File() || knownKindOfChoice().has_value())
        return;

    ask<FileKind> (
        "choice", [chosen]
        { return kindAt (chosen); },
        [this, chosen] (std::optional<FileKind> kind)
        {
            if (! kind.has_value())
                return;
            learnKind (chosen, *kind);
            if (getSelectedFile() == chosen && onChange != nullptr)
                onChange();
        });
}

void LiteralFileBrowser::tellChange()
{
    askAboutChoice();

    if (onChange != nullptr)
        onChange();
}

void LiteralFileBrowser::setWarningHandler (WarningHandler handler)
{
    warningHandler = std::move (handler);

    if (warningHandler != nullptr)
        for (auto& [title, message] : std::exchange (warningsUntold, {}))
            warningHandler (title, message);
}

void LiteralFileBrowser::warn (const juce::String& title, const juce::String& message)
{
    if (warningHandler != nullptr)
        warningHandler (title, message);
    else
        warningsUntold.emplace_back (title, message);
}
