#include "uikit/LiteralChooserDialog.h"

#include "engine/platform/FolderListing.h"
#include "uikit/ComponentNames.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace
{
namespace names = Tamvox::ui::names;

//==============================================================================
/** Where the window's parts sit. */
namespace measures
{
constexpr int titleInset = 6;    // the title's distance from the window's edges
constexpr int belowTitle = 10;   // from the title's height to the browser's top
constexpr int buttonHeight = 26;
constexpr int buttonRowMargin = 10;    // above and below the buttons
constexpr int buttonSideMargin = 16;   // from the window's left and right edges
constexpr int buttonGap = 16;          // between "Cancel" and the action button
constexpr int actionExtraWidth = 16;   // the action button is this much wider than its text needs

constexpr int defaultWidth = 600, defaultHeight = 500;
constexpr int smallestWidth = 300, smallestHeight = 300;
constexpr int largestWidth = 1200, largestHeight = 1000;
}   // namespace measures

struct DialogParts
{
    juce::Rectangle<int> title, browser, action, cancel, newFolder;
};

/** The parts for a window of this size, a title of this height and buttons whose texts need
    these widths (at the button height).
*/
DialogParts placeDialogParts (juce::Rectangle<int> bounds, float titleHeight, int actionWidth, int cancelWidth, int newFolderWidth)
{
    using namespace measures;
    const auto buttonStripHeight = buttonHeight + 2 * buttonRowMargin;
    const auto browserTop = juce::roundToInt (titleHeight) + belowTitle;
    const auto buttonRow = bounds.withTop (bounds.getBottom() - buttonStripHeight).reduced (buttonSideMargin, buttonRowMargin);

    DialogParts parts;
    parts.title = bounds.reduced (titleInset).withHeight ((int) titleHeight);
    parts.browser = bounds.withTop (browserTop).withBottom (std::max (browserTop, bounds.getBottom() - buttonStripHeight));
    parts.action = buttonRow.withLeft (buttonRow.getRight() - actionWidth - actionExtraWidth);
    parts.cancel = buttonRow.withRight (parts.action.getX() - buttonGap).withLeft (parts.action.getX() - buttonGap - cancelWidth);
    parts.newFolder = buttonRow.withWidth (newFolderWidth);
    return parts;
}

//==============================================================================
/** Why the typed text cannot name a folder, or "" when it can. Every other text is a name as it
    stands: leading "~" or ".", spaces, any character but "/".
*/
juce::String folderNameProblem (const juce::String& name)
{
    if (name.isEmpty())
        return "Type a name for the new folder.";
    if (name == "." || name == "..")
        return "\"" + name + "\" cannot name a folder: it stands for " + (name == "." ? "this folder." : "the folder above.");
    if (name.containsChar ('/'))
        return "A folder name cannot hold \"/\": it separates the folders of a path.";
    return {};
}

/** Makes the folder `name` (a single name, checked by folderNameProblem) in `folder`, its bytes
    joined as they are. Returns 0 or errno. Run off the message thread.
*/
int makeFolderIn (const juce::File& folder, const std::string& nameBytes)
{
    const auto path = folder.getFullPathName().toStdString() + "/" + nameBytes;
    return ::mkdir (path.c_str(), 0777) == 0 ? 0 : errno;
}
}   // namespace

//==============================================================================
/** The window's content: the title, drawn here, the browser, the buttons, and the notices on top. */
class LiteralChooserDialog::Panel : public juce::Component
{
public:
    Panel (const juce::String& title, LiteralFileBrowser& browserToShow)
        : juce::Component (title), browser (browserToShow)
    {
        action.setName (names::chooserActionButton);
        action.setButtonText (browserToShow.getActionVerb());
        cancel.setName (names::chooserCancelButton);
        cancel.setButtonText ("Cancel");
        newFolder.setName (names::chooserNewFolderButton);
        newFolder.setButtonText ("New Folder");

        addAndMakeVisible (browser);
        addAndMakeVisible (action);
        addAndMakeVisible (cancel);
        addChildComponent (newFolder);

        action.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
        cancel.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

        // A click on the bare panel goes to the window (to move or size it); its parts take theirs.
        setInterceptsMouseClicks (false, true);
    }

    void paint (juce::Graphics& g) override
    {
        titleText.draw (g, titleArea.toFloat());
    }

    void resized() override
    {
        const auto textWidth = (float) (getWidth() - 2 * measures::titleInset);
        titleText.createLayout (getLookAndFeel().createFileChooserHeaderText (getName(), {}), textWidth);

        const auto bestWidth = [] (juce::TextButton& button)
        { return button.getBestWidthForHeight (measures::buttonHeight); };
        const auto parts = placeDialogParts (getLocalBounds(), titleText.getHeight(), bestWidth (action), bestWidth (cancel),
                                             bestWidth (newFolder));

        titleArea = parts.title;
        browser.setBounds (parts.browser);
        action.setBounds (parts.action);
        cancel.setBounds (parts.cancel);
        newFolder.setBounds (parts.newFolder);

        for (auto* child : getChildren())
            if (dynamic_cast<ChooserNotice*> (child) != nullptr)
                child->setBounds (getLocalBounds());
    }

    /** Everything but the notices takes clicks and keys, or none. */
    void setPartsEnabled (bool enabled)
    {
        browser.setEnabled (enabled);
        cancel.setEnabled (enabled);
        newFolder.setEnabled (enabled);
    }

    LiteralFileBrowser& browser;
    juce::TextButton action, cancel, newFolder;

private:
    juce::TextLayout titleText;
    juce::Rectangle<int> titleArea;
};

//==============================================================================
LiteralChooserDialog::LiteralChooserDialog (const juce::String& title, int browserFlags, const juce::File& initialFileOrFolder,
                                            const juce::String& filePatterns, bool warn)
    : juce::ResizableWindow (title, true),
      browser (browserFlags, initialFileOrFolder, filePatterns),
      warnAboutOverwriting (warn)
{
    using namespace measures;
    setBackgroundColour (browser.findColour (juce::AlertWindow::backgroundColourId));

    panel = new Panel (title, browser);
    setContentOwned (panel, false);
    setResizable (true, true);
    setResizeLimits (smallestWidth, smallestHeight, largestWidth, largestHeight);

    wireButtons();
    updateButtons();
}

LiteralChooserDialog::~LiteralChooserDialog()
{
    browser.onChange = nullptr;
    browser.onActionRequested = nullptr;
    browser.setWarningHandler (nullptr);
    notices.clear();
    // The panel shows the browser, a member that outlives the window's own content otherwise.
    clearContentComponent();
}

void LiteralChooserDialog::wireButtons()
{
    panel->action.onClick = [this]
    { actionPressed(); };
    panel->cancel.onClick = [this]
    { closeButtonPressed(); };
    panel->newFolder.onClick = [this]
    { askForNewFolder(); };

    browser.onChange = [this]
    { updateButtons(); };
    browser.onActionRequested = [this]
    { actionPressed(); };
    browser.setWarningHandler ([this] (const juce::String& title, const juce::String& message)
                               { showWarning (title, message); });
}

juce::TextButton& LiteralChooserDialog::getActionButton() noexcept
{
    return panel->action;
}

juce::TextButton& LiteralChooserDialog::getCancelButton() noexcept
{
    return panel->cancel;
}

juce::TextButton& LiteralChooserDialog::getNewFolderButton() noexcept
{
    return panel->newFolder;
}

void LiteralChooserDialog::centreWithDefaultSize()
{
    centreWithSize (measures::defaultWidth, measures::defaultHeight);
}

void LiteralChooserDialog::updateButtons()
{
    panel->action.setEnabled (notices.empty() && ! checkingAction && ! browser.choiceIsKnownInvalid());
    panel->newFolder.setVisible (browser.isSaveMode());
}

//==============================================================================
void LiteralChooserDialog::actionPressed()
{
    if (! notices.empty() || checkingAction)
        return;

    const auto chosen = browser.getSelectedFile();

    if (chosen == juce::File())
        return;

    // What the choice is now, asked off the message thread; the window answers meanwhile.
    checkingAction = true;
    updateButtons();

    browser.ask<FileKind> (
        {}, [chosen]
        { return fileKindAt (chosen.getFullPathName().toStdString()); },
        [this, chosen] (std::optional<FileKind> kind)
        {
            checkingAction = false;

            // A choice changed meanwhile waits for the next press.
            if (! kind.has_value() || browser.getSelectedFile() != chosen)
            {
                updateButtons();
                return;
            }

            browser.learnKind (chosen, *kind);

            if (! browser.isValidChoice (chosen, *kind))
                browser.choiceRefused (chosen, *kind);
            else if (warnAboutOverwriting && browser.isSaveMode() && *kind != FileKind::missing)
                askToReplace (chosen);
            else
                finishWith (chosen);

            updateButtons();
        });
}

void LiteralChooserDialog::closeButtonPressed()
{
    exitModalState (0);
}

void LiteralChooserDialog::finishWith (const juce::File& chosen)
{
    chosenFile = chosen;
    exitModalState (1);
}

void LiteralChooserDialog::askToReplace (const juce::File& chosen)
{
    const auto message = "There's already a file called: " + escapeControlCharacters (chosen.getFullPathName())
                         + "\n\nAre you sure you want to overwrite it?";

    showNotice ({ "File already exists", message, { "Cancel", "Overwrite" }, false },
                [this, chosen] (int answer)
                {
                    dismissNotice (getNotice());
                    if (answer == 1)
                        finishWith (chosen);
                });
}

//==============================================================================
void LiteralChooserDialog::askForNewFolder()
{
    if (newFolderNotice != nullptr)
        return;

    showNotice ({ "New Folder", "Please enter the name for the folder", { "Cancel", "Create Folder" }, true },
                [this] (int answer)
                {
                    if (answer == 1 && newFolderNotice != nullptr)
                        createNewFolderNamed (newFolderNotice->getTypedText());
                    else
                        dismissNotice (newFolderNotice.getComponent());
                });
    newFolderNotice = getNotice();
}

void LiteralChooserDialog::createNewFolderNamed (const juce::String& typedName)
{
    // One folder at a time: a second press while the first is being made would only find it taken.
    if (makingFolder)
        return;

    if (const auto problem = folderNameProblem (typedName); problem.isNotEmpty())
    {
        newFolderProblem (problem);
        return;
    }

    const auto folder = browser.getRoot();
    const auto shownName = escapeControlCharacters (typedName);
    makingFolder = true;

    browser.ask<int> (
        {}, [folder, bytes = typedName.toStdString()]
        { return makeFolderIn (folder, bytes); },
        [this, shownName] (std::optional<int> error)
        {
            makingFolder = false;

            if (error == 0)
            {
                dismissNotice (newFolderNotice.getComponent());
                browser.refresh();
            }
            else if (error == EEXIST)
                newFolderProblem ("\"" + shownName + "\" already exists in this folder.");
            else
                newFolderProblem ("The folder \"" + shownName + "\" could not be made: "
                                  + juce::String (std::strerror (error.value_or (ENOMEM))) + ".");
        });
}

void LiteralChooserDialog::newFolderProblem (const juce::String& problem)
{
    // Said under the name while it is asked for, so it can be changed; else as a warning.
    if (newFolderNotice != nullptr)
        newFolderNotice->setProblem (problem);
    else
        showWarning ("New Folder", problem);
}

//==============================================================================
void LiteralChooserDialog::showWarning (const juce::String& title, const juce::String& message)
{
    showNotice ({ title, message, { "OK" }, false }, [this] (int)
                { dismissNotice (getNotice()); });
}

void LiteralChooserDialog::showNotice (const ChooserNotice::Content& content, std::function<void (int)> onAnswer)
{
    if (notices.empty())
        focusBeforeNotices = juce::Component::getCurrentlyFocusedComponent();

    auto notice = std::make_unique<ChooserNotice> (content);
    auto* shown = notice.get();
    notices.push_back (std::move (notice));

    shown->onAnswer = std::move (onAnswer);

    panel->setPartsEnabled (false);
    panel->addAndMakeVisible (shown);
    shown->setBounds (panel->getLocalBounds());
    shown->toFront (false);
    updateButtons();

    if (isShowing())
        shown->takeFocus();
}

void LiteralChooserDialog::dismissNotice (ChooserNotice* notice)
{
    const auto found = std::find_if (notices.begin(), notices.end(), [notice] (const auto& n)
                                     { return n.get() == notice; });
    if (notice == nullptr || found == notices.end())
        return;

    // Destroyed later: the notice may be inside its own button's click.
    panel->removeChildComponent (notice);
    notice->onAnswer = nullptr;
    auto owned = std::move (*found);
    notices.erase (found);
    juce::MessageManager::callAsync ([gone = std::shared_ptr<ChooserNotice> (std::move (owned))] {});

    if (auto* next = getNotice())
    {
        next->setVisible (true);
        next->takeFocus();
        return;
    }

    panel->setPartsEnabled (true);
    updateButtons();

    if (focusBeforeNotices != nullptr && focusBeforeNotices->isShowing())
        focusBeforeNotices->grabKeyboardFocus();
    else if (isShowing())
        browser.getFileBox().grabKeyboardFocus();
}
