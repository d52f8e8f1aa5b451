#include "uikit/LiteralChooserDialog.h"

#include "engine/LiteralPaths.h"

//==============================================================================
/** The title, the browser and the buttons, placed as in JUCE's chooser dialog. */
class LiteralChooserDialog::Content : public juce::Component
{
public:
    Content (const juce::String& title, LiteralFileBrowser& browserIn)
        : juce::Component (title),
          browser (browserIn),
          actionButton (browserIn.getActionVerb())
    {
        addAndMakeVisible (browser);

        addAndMakeVisible (actionButton);
        actionButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));

        addAndMakeVisible (cancelButton);
        cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

        addChildComponent (newFolderButton);
        setInterceptsMouseClicks (false, true);
    }

    void paint (juce::Graphics& g) override
    {
        header.draw (g, getLocalBounds().reduced (6).removeFromTop ((int) header.getHeight()).toFloat());
    }

    void resized() override
    {
        // JUCE's dialog: 26-high buttons in a strip 20 higher, 16 apart and from the right edge.
        constexpr int buttonHeight = 26, stripExtra = 20, gap = 16;

        auto area = getLocalBounds();
        header.createLayout (getLookAndFeel().createFileChooserHeaderText (getName(), {}), (float) getWidth() - 12.0f);
        area.removeFromTop (juce::roundToInt (header.getHeight()) + 10);

        browser.setBounds (area.removeFromTop (area.getHeight() - buttonHeight - stripExtra));
        auto buttons = area.reduced (gap, 10);

        actionButton.changeWidthToFitText (buttonHeight);
        actionButton.setBounds (buttons.removeFromRight (actionButton.getWidth() + gap));
        buttons.removeFromRight (gap);

        cancelButton.changeWidthToFitText (buttonHeight);
        cancelButton.setBounds (buttons.removeFromRight (cancelButton.getWidth()));

        newFolderButton.changeWidthToFitText (buttonHeight);
        newFolderButton.setBounds (buttons.removeFromLeft (newFolderButton.getWidth()));
    }

    LiteralFileBrowser& browser;
    juce::TextButton actionButton, cancelButton { "Cancel" }, newFolderButton { "New Folder" };
    juce::TextLayout header;
};

//==============================================================================
LiteralChooserDialog::LiteralChooserDialog (const juce::String& title, int browserFlags, const juce::File& initialFileOrFolder,
                                            const juce::String& filePatterns, bool warn)
    : juce::ResizableWindow (title, true),
      browser (browserFlags, initialFileOrFolder, filePatterns),
      warnAboutOverwriting (warn)
{
    setBackgroundColour (browser.findColour (juce::AlertWindow::backgroundColourId));

    content = new Content (title, browser);
    setContentOwned (content, false);

    // JUCE's chooser dialog: resizable with a corner, between these sizes.
    setResizable (true, true);
    setResizeLimits (300, 300, 1200, 1000);

    content->actionButton.onClick = [this]
    { actionPressed(); };
    content->cancelButton.onClick = [this]
    { closeButtonPressed(); };
    content->newFolderButton.onClick = [this]
    { askForNewFolder(); };

    browser.onChange = [this]
    { updateButtons(); };
    browser.onActionRequested = [this]
    {
        updateButtons();
        content->actionButton.triggerClick();
    };

    updateButtons();
}

LiteralChooserDialog::~LiteralChooserDialog()
{
    browser.onChange = nullptr;
    browser.onActionRequested = nullptr;
    // The content refers to the browser, a member destroyed after the window's own content.
    clearContentComponent();
}

juce::TextButton& LiteralChooserDialog::getActionButton() noexcept
{
    return content->actionButton;
}
juce::TextButton& LiteralChooserDialog::getCancelButton() noexcept
{
    return content->cancelButton;
}
juce::TextButton& LiteralChooserDialog::getNewFolderButton() noexcept
{
    return content->newFolderButton;
}

void LiteralChooserDialog::centreWithDefaultSize()
{
    centreWithSize (600, 500);
}

//==============================================================================
void LiteralChooserDialog::actionPressed()
{
    if (! browser.currentFileIsValid())
        return;

    const auto chosen = browser.getSelectedFile();

    if (warnAboutOverwriting && browser.isSaveMode() && chosen.exists())
    {
        // JUCE's chooser asks in these words.
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                            "File already exists",
                                            "There's already a file called: " + chosen.getFullPathName()
                                                + "\n\nAre you sure you want to overwrite it?",
                                            "Overwrite", "Cancel", this,
                                            juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<LiteralChooserDialog> (this)] (int result)
                                                                                 {
                                                                                     if (result != 0 && safe != nullptr)
                                                                                         safe->exitModalState (1); }));
        return;
    }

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

    // The name is one entry of the folder shown, even one that begins with "~".
    if (! childFileLiterally (browser.getRoot(), name).createDirectory())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "New Folder", "Couldn't create the folder!");

    browser.refresh();
}

//==============================================================================
void LiteralChooserDialog::updateButtons()
{
    content->actionButton.setEnabled (browser.currentFileIsValid());
    content->newFolderButton.setVisible (browser.isSaveMode() && browser.getRoot().isDirectory());
}

void LiteralChooserDialog::askForNewFolder()
{
    if (! browser.getRoot().isDirectory())
        return;

    // JUCE's chooser asks in these words.
    auto* window = new juce::AlertWindow ("New Folder", "Please enter the name for the folder", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("Folder Name", {}, {}, false);
    window->addButton ("Create Folder", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    window->enterModalState (true,
                             juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<LiteralChooserDialog> (this),
                                                                   alert = juce::Component::SafePointer<juce::AlertWindow> (window)] (int result)
                                                                  {
                                                                      if (result != 0 && safe != nullptr && alert != nullptr)
                                                                      {
                                                                          alert->setVisible (false);
                                                                          safe->createNewFolderNamed (alert->getTextEditorContents ("Folder Name"));
                                                                      } }),
                             true);
}
