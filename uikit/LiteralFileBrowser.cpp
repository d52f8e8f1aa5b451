#include "uikit/LiteralFileBrowser.h"

#include "engine/platform/FolderListing.h"
#include "uikit/TypedPath.h"

namespace
{
/** A folder's path as the path list shows it: "/" for the root, control characters escaped. */
juce::String shownPath (const juce::File& folder)
{
    auto path = folder.getFullPathName();
    return path.isEmpty() ? juce::String (juce::File::getSeparatorString()) : escapeControlCharacters (path);
}
}   // namespace

//==============================================================================
LiteralFileBrowser::LiteralFileBrowser (int flagsIn, const juce::File& initialFileOrFolder, const juce::String& filePatterns)
    : flags (flagsIn)
{
    using Flags = juce::FileBrowserComponent;
    jassert ((flags & (Flags::saveMode | Flags::openMode)) != 0);
    jassert ((flags & (Flags::canSelectFiles | Flags::canSelectDirectories)) != 0);

    // As in JUCE's chooser, files are listed only where a file can be chosen.
    rules.files = (flags & Flags::canSelectFiles) != 0;
    rules.filePatterns = filePatterns;

    juce::String proposedName;

    if (initialFileOrFolder == juce::File())
        root = juce::File::getCurrentWorkingDirectory();
    else if (initialFileOrFolder.isDirectory())
        root = initialFileOrFolder;
    else
    {
        root = initialFileOrFolder.getParentDirectory();
        proposedName = initialFileOrFolder.getFileName();
    }

    addAndMakeVisible (fileList);
    fileList.onSelectionChange = [this]
    { rowSelected(); };
    fileList.onEntryActivated = [this] (const ChooserEntry& entry)
    { entryActivated (entry); };

    addAndMakeVisible (pathBox);
    pathBox.setEditableText (true);
    pathBox.onChange = [this]
    { pathBoxChanged(); };

    addAndMakeVisible (filenameBox);
    filenameBox.setMultiLine (false);
    filenameBox.setSelectAllWhenFocused (true);
    filenameBox.setText (proposedName, false);
    filenameBox.setReadOnly ((flags & Flags::filenameBoxIsReadOnly) != 0);
    filenameBox.onTextChange = [this]
    {
        if (boxFromRow.has_value() && boxFromRow->first != filenameBox.getText())
            boxFromRow.reset();
        tellChange();
    };
    filenameBox.onReturnKey = [this]
    { fileBoxReturn(); };

    addAndMakeVisible (fileLabel);
    fileLabel.attachToComponent (&filenameBox, true);

    lookAndFeelChanged();
    resetPathList();

    // The first folder is shown without entering the path list, as in JUCE's browser.
    auto first = root;
    root = juce::File();
    setRoot (first);

    if (proposedName.isNotEmpty())
        setFileName (proposedName);

    // JUCE's browser looks every two seconds.
    startTimer (2000);
}

LiteralFileBrowser::~LiteralFileBrowser()
{
    stopTimer();
}

//==============================================================================
void LiteralFileBrowser::setRoot (const juce::File& folder)
{
    const bool changed = folder != root;

    if (changed && root != juce::File() && ! pathItems.contains (folder))
    {
        pathItems.add (folder);
        pathBox.addItem (shownPath (folder), pathItems.size());
    }

    root = folder;
    readRoot (! changed);
    pathBox.setText (shownPath (root), juce::dontSendNotification);

    if (goUpButton != nullptr)
        goUpButton->setEnabled (root.getParentDirectory().isDirectory() && root.getParentDirectory() != root);

    if (changed)
        tellChange();
}

void LiteralFileBrowser::goUp()
{
    setRoot (root.getParentDirectory());
}

void LiteralFileBrowser::refresh()
{
    readRoot (true);
}

void LiteralFileBrowser::setFileName (const juce::String& name)
{
    boxFromRow.reset();
    filenameBox.setText (name, false);
    fileList.setSelectedFile (resolveTypedPath (root, name));
    tellChange();
}

//==============================================================================
juce::File LiteralFileBrowser::getSelectedFile() const
{
    const auto text = filenameBox.getText();

    if ((flags & juce::FileBrowserComponent::canSelectDirectories) != 0 && text.isEmpty())
        return root;

    if (boxFromRow.has_value() && boxFromRow->first == text)
        return boxFromRow->second.file;

    return resolveTypedPath (root, text);
}

bool LiteralFileBrowser::currentFileIsValid() const
{
    const auto file = getSelectedFile();

    if (file == juce::File())
        return false;

    if (file.isDirectory())
        return (flags & juce::FileBrowserComponent::canSelectDirectories) != 0;

    if ((flags & juce::FileBrowserComponent::canSelectFiles) == 0)
        return false;

    return isSaveMode() || file.exists();
}

bool LiteralFileBrowser::isSaveMode() const noexcept
{
    return (flags & juce::FileBrowserComponent::saveMode) != 0;
}

juce::String LiteralFileBrowser::getActionVerb() const
{
    if (isSaveMode())
        return (flags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "Choose" : "Save";

    return "Open";
}

//==============================================================================
void LiteralFileBrowser::resized()
{
    // The measures of JUCE's own browser (LookAndFeel_V4's layout): the path list and its up
    // button on top, the file box at the bottom, the list between them.
    constexpr int sectionHeight = 22, upButtonWidth = 50, upButtonGap = 6, fileLabelWidth = 20, listMargin = 10;

    auto area = getLocalBounds().reduced (20, 5);
    auto top = area.removeFromTop (sectionHeight);
    auto bottom = area.removeFromBottom (sectionHeight);

    pathBox.setBounds (top.removeFromLeft (top.getWidth() - upButtonWidth));
    top.removeFromLeft (upButtonGap);
    if (goUpButton != nullptr)
        goUpButton->setBounds (top);

    bottom.removeFromLeft (fileLabelWidth);
    filenameBox.setBounds (bottom);

    fileList.setBounds (area.reduced (0, listMargin));
}

void LiteralFileBrowser::lookAndFeelChanged()
{
    using Flags = juce::FileBrowserComponent;

    goUpButton.reset (getLookAndFeel().createFileBrowserGoUpButton());

    if (goUpButton != nullptr)
    {
        addAndMakeVisible (*goUpButton);
        goUpButton->onClick = [this]
        { goUp(); };
        goUpButton->setTooltip ("Go up to parent directory");
        goUpButton->setEnabled (root != juce::File() && root.getParentDirectory().isDirectory() && root.getParentDirectory() != root);
    }

    pathBox.setColour (juce::ComboBox::backgroundColourId, findColour (Flags::currentPathBoxBackgroundColourId));
    pathBox.setColour (juce::ComboBox::textColourId, findColour (Flags::currentPathBoxTextColourId));
    pathBox.setColour (juce::ComboBox::arrowColourId, findColour (Flags::currentPathBoxArrowColourId));

    filenameBox.setColour (juce::TextEditor::backgroundColourId, findColour (Flags::filenameBoxBackgroundColourId));
    filenameBox.applyColourToAllText (findColour (Flags::filenameBoxTextColourId));

    resized();
    repaint();
}

bool LiteralFileBrowser::keyPressed (const juce::KeyPress& key)
{
    // Ctrl+H shows or hides the names that begin with ".", as in JUCE's browser.
    if (key.getModifiers().isCommandDown() && (key.getKeyCode() == 'H' || key.getKeyCode() == 'h'))
    {
        rules.showHidden = ! rules.showHidden;
        refresh();
        return true;
    }

    return false;
}

//==============================================================================
void LiteralFileBrowser::timerCallback()
{
    const auto foreground = juce::Process::isForegroundProcess();

    if (foreground != wasForeground)
    {
        wasForeground = foreground;

        if (foreground)
            refresh();
    }
}

void LiteralFileBrowser::readRoot (bool sameFolder)
{
    fileList.setEntries (listChooserEntries (root, rules), sameFolder);
}

void LiteralFileBrowser::resetPathList()
{
    pathBox.clear (juce::dontSendNotification);
    pathItems.clear();

    juce::StringArray rootNames, rootPaths;
    juce::FileBrowserComponent::getDefaultRoots (rootNames, rootPaths);

    // An item's id is its place in pathItems plus one; separators hold an empty place.
    for (int i = 0; i < rootNames.size(); ++i)
    {
        if (rootNames[i].isEmpty())
        {
            pathBox.addSeparator();
            pathItems.add (juce::File());
        }
        else
        {
            pathItems.add (juce::File (rootPaths[i]));
            pathBox.addItem (rootNames[i], pathItems.size());
        }
    }

    pathBox.addSeparator();
}

void LiteralFileBrowser::pathBoxChanged()
{
    const auto id = pathBox.getSelectedId();

    if (juce::isPositiveAndBelow (id - 1, pathItems.size()) && pathItems[id - 1] != juce::File())
    {
        setRoot (pathItems[id - 1]);
        return;
    }

    const auto text = pathBox.getText().trim().unquoted();

    if (text.isEmpty() || text == shownPath (root))
        return;

    // A typed path goes to the nearest existing folder on its way, as in JUCE's browser.
    for (auto folder = resolveTypedPath (root, text);; folder = folder.getParentDirectory())
    {
        if (folder.isDirectory())
        {
            setRoot (folder);
            break;
        }

        if (folder.getParentDirectory() == folder)
            break;
    }

    pathBox.setText (shownPath (root), juce::dontSendNotification);
}

void LiteralFileBrowser::fileBoxReturn()
{
    const auto text = filenameBox.getText();
    const auto file = getSelectedFile();

    if (file == juce::File())
    {
        if (boxFromRow.has_value())
            entryActivated (ChooserEntry (boxFromRow->second));
        return;
    }

    if (file.isDirectory())
    {
        setRoot (file);

        if ((flags & juce::FileBrowserComponent::doNotClearFileNameOnRootChange) == 0)
        {
            boxFromRow.reset();
            filenameBox.setText ({}, false);
        }

        tellChange();
        return;
    }

    // A path to a file: its folder is shown with its name in the box, as in JUCE's browser.
    if (text.containsChar ('/') && file.getParentDirectory().isDirectory())
    {
        setRoot (file.getParentDirectory());
        setFileName (file.getFileName());
        return;
    }

    if (onActionRequested != nullptr)
        onActionRequested();
}

void LiteralFileBrowser::rowSelected()
{
    using Flags = juce::FileBrowserComponent;

    if (auto* entry = fileList.getSelectedEntry())
    {
        const bool suitable = (flags & (entry->isDirectory ? Flags::canSelectDirectories : Flags::canSelectFiles)) != 0;

        if (suitable && ! filenameBox.isReadOnly())
        {
            filenameBox.setText (entry->shownName, false);
            boxFromRow = std::make_pair (entry->shownName, *entry);
        }
    }

    tellChange();
}

void LiteralFileBrowser::entryActivated (const ChooserEntry& entry)
{
    if (entry.file == juce::File())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                entry.isDirectory ? "Cannot open this folder" : "Cannot choose this file",
                                                "The name \"" + entry.shownName + "\" is not valid UTF-8. Rename it to use it here.",
                                                {}, this);
        return;
    }

    if (entry.isDirectory)
    {
        setRoot (entry.file);

        if ((flags & juce::FileBrowserComponent::canSelectDirectories) != 0
            && (flags & juce::FileBrowserComponent::doNotClearFileNameOnRootChange) == 0)
        {
            boxFromRow.reset();
            filenameBox.setText ({}, false);
        }

        tellChange();
        return;
    }

    if (onActionRequested != nullptr)
        onActionRequested();
}

void LiteralFileBrowser::tellChange()
{
    if (onChange != nullptr)
        onChange();
}
