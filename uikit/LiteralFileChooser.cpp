#include "uikit/LiteralFileChooser.h"

LiteralFileChooser::LiteralFileChooser (const juce::String& titleIn, const juce::File& initialFileOrFolder, const juce::String& patterns)
    : title (titleIn),
      filePatterns (patterns.containsNonWhitespaceChars() ? patterns : "*"),
      initial (initialFileOrFolder),
      alive (std::make_shared<LiteralFileChooser*> (this))
{
}

LiteralFileChooser::~LiteralFileChooser()
{
    callback = nullptr;
    *alive = nullptr;

    if (dialog != nullptr)
        dialog->exitModalState (0);
}

void LiteralFileChooser::launchAsync (int flags, std::function<void (const LiteralFileChooser&)> newCallback)
{
    // A window still open is closed unanswered; its late modal callback finds a different window.
    callback = nullptr;
    if (dialog != nullptr)
        dialog->exitModalState (0);

    result = juce::File();
    callback = std::move (newCallback);
    dialog = std::make_unique<LiteralChooserDialog> (title, flags, initial, filePatterns,
                                                     (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0);
    dialog->centreWithDefaultSize();

    std::weak_ptr<LiteralFileChooser*> owner (alive);
    const auto launch = ++launches;
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([owner, launch] (int returnValue)
                                                                  {
                                                                      if (auto locked = owner.lock(); locked != nullptr && *locked != nullptr
                                                                                                      && (*locked)->launches == launch)
                                                                          (*locked)->finished (returnValue); }),
                             false);
}

void LiteralFileChooser::repaintWindowsBelow (juce::Rectangle<int> screenArea)
{
    // Under X without a window manager the server's request to draw what the window uncovered
    // can wait in Xlib's queue until some other X event arrives (a pointer move), leaving the
    // chooser's picture on the windows below. A repaint does not wait for that request.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            window->repaint (window->getLocalArea (nullptr, screenArea));
}

void LiteralFileChooser::finished (int returnValue)
{
    // The dialog closes with 1 only once it has looked at its choice (off the message thread).
    if (returnValue != 0)
        result = dialog->getChosenFile();

    // The window goes before the answer, as with JUCE's chooser.
    const auto covered = dialog->getScreenBounds();
    dialog.reset();
    repaintWindowsBelow (covered);

    if (auto toCall = std::move (callback))
    {
        callback = nullptr;
        toCall (*this);
    }
}
