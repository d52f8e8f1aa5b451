#include "uikit/LiteralChooserDialog.h"

#include "engine/LiteralPaths.h"

namespace
{
//==============================================================================
/** Where the window's parts sit, measured on screen on JUCE's own chooser window. */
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
}   // namespace

//==============================================================================
/** The window's content: the title, drawn here, the browser and the buttons. */
class LiteralChooserDialog::Panel : public juce::Component
{
public:
    Panel (const juce::String& title, LiteralFileBrowser& browserToShow)
        : juce::Component (title), browser (browserToShow), action (browserToShow.getActionVerb())
    {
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
    }

    LiteralFileBrowser& browser;
    juce::TextButton action, cancel { "Cancel" }, newFolder { "New Folder" };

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
    {
        updateButtons();
        panel->action.triggerClick();
    };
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

//==============================================================================
void LiteralChooserDialog::actionPressed()
{
    if (! browser.currentFileIsValid())
    {
        browser.recheckInvalidChoice();
        return;
    }

    const auto chosen = browser.getSelectedFile();

    if (warnAboutOverwriting && browser.isSaveMode() && chosen.exists())
        askToReplace (chosen);
    else
        exitModalState (1);
}

void LiteralChooserDialog::closeButtonPressed()
{
    exitModalState (0);
}

void LiteralChooserDialog::createNewFolderNamed (const juce::String& typedName)
{
    const auto name = juce::File::createLegalFileName (typedName);

    if (name.isEmpty())
        return;

    // One entry of the folder shown, even a name that begins with "~".
    if (! childFileLiterally (browser.getRoot(), name).createDirectory())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "New Folder", "Couldn't create the folder!");

    browser.refresh();
}

//==============================================================================
void LiteralChooserDialog::updateButtons()
{
    panel->action.setEnabled (browser.currentFileIsValid());
    panel->newFolder.setVisible (browser.isSaveMode() && browser.getRoot().isDirectory());
}

void LiteralChooserDialog::askToReplace (const juce::File& chosen)
{
    const auto message = "There's already a file called: " + chosen.getFullPathName() + "\n\nAre you sure you want to overwrite it?";
    auto whenAnswered = [safe = juce::Component::SafePointer<LiteralChooserDialog> (this)] (int answer)
    {
        if (answer != 0 && safe != nullptr)
            safe->exitModalState (1);
    };

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists", message, "Overwrite", "Cancel",
                                        this, juce::ModalCallbackFunction::create (std::move (whenAnswered)));
}

void LiteralChooserDialog::askForNewFolder()
{
    if (! browser.getRoot().isDirectory())
        return;

    auto* question = new juce::AlertWindow ("New Folder", "Please enter the name for the folder", juce::MessageBoxIconType::NoIcon, this);
    question->addTextEditor ("Folder Name", {}, {}, false);
    question->addButton ("Create Folder", 1, juce::KeyPress (juce::KeyPress::returnKey));
    question->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    auto whenAnswered = [safe = juce::Component::SafePointer<LiteralChooserDialog> (this),
                         asked = juce::Component::SafePointer<juce::AlertWindow> (question)] (int answer)
    {
        if (answer == 0 || safe == nullptr || asked == nullptr)
            return;

        asked->setVisible (false);
        safe->createNewFolderNamed (asked->getTextEditorContents ("Folder Name"));
    };

    // The question deletes itself when answered.
    question->enterModalState (true, juce::ModalCallbackFunction::create (std::move (whenAnswered)), true);
}
