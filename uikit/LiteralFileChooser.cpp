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

void LiteralFileChooser::finished (int returnValue)
{
    // The dialog closes with 1 only once it has looked at its choice (off the message thread).
    if (returnValue != 0)
        result = dialog->getChosenFile();

    // The window goes before the answer, as with JUCE's chooser.
    dialog.reset();

    if (auto toCall = std::move (callback))
    {
        callback = nullptr;
        toCall (*this);
    }
}
