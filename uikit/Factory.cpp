#include "uikit/Factory.h"

namespace TamDialog
{
namespace
{
// Connects the buttons to the dialog's close function and installs the content's look-and-feel
// on the host, so the host, the content and its children draw with it.
void wireConfirmContent (ConfirmContent* content, juce::Component* host, std::function<void (int)> close)
{
    if (content == nullptr || host == nullptr)
        return;

    content->confirm.onClick = [close]
    { close (1); };
    content->cancel.onClick = [close]
    { close (0); };
    host->setLookAndFeel (&content->getDialogLookAndFeel());
}
}   // namespace

void Factory::showConfirm (MainComponent* owner, const juce::String& title, const juce::String& message,
                           const juce::String& confirmText, const juce::String& cancelText,
                           std::function<void (int)> onResult)
{
    auto makeContent = [title, message, confirmText, cancelText]
    { return makeConfirmContent (title, message, confirmText, cancelText); };

    auto forwardConfirmResult = [onResult] (ConfirmContent*, int result)
    {
        if (onResult != nullptr)
            onResult (result);
    };

    showOwnedContent<ConfirmContent> (owner, makeContent, wireConfirmContent, forwardConfirmResult);
}
}   // namespace TamDialog
