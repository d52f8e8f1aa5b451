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

//==============================================================================
void presentDialogHost (DialogOwner& owner, std::unique_ptr<EmbeddedDialogHost> host)
{
    owner.getDialogStack().present (std::move (host));
}

void dismissDialogHost (DialogOwner& owner, juce::Component* host)
{
    owner.getDialogStack().dismiss (host);
}

//==============================================================================
void Factory::showConfirm (DialogOwner* owner, const juce::String& title, const juce::String& message,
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

void Factory::showContent (DialogStack& stack, std::unique_ptr<juce::Component> ownedContent, AnyWire wire, AnyClose onClose)
{
    auto* content = stack.keepContent (std::move (ownedContent));
    auto host = std::make_unique<EmbeddedDialogHost> (content);
    auto* hostComponent = host.get();

    // The stack is the owner's member: once the owner has gone, so has the stack.
    juce::WeakReference<DialogStack> stackRef (&stack);
    juce::WeakReference<juce::Component> contentRef (content), hostRef (hostComponent);

    std::function<void (int)> closeEmbeddedDialog = [stackRef, contentRef, hostRef, onClose] (int result)
    {
        if (stackRef == nullptr)
            return;

        if (onClose != nullptr && contentRef != nullptr)
            onClose (contentRef.get(), result);

        // The result handler may have closed the window, or this dialog, meanwhile.
        if (auto* s = stackRef.get(); s != nullptr && hostRef != nullptr)
            s->dismiss (hostRef.get());
    };

    stack.present (std::move (host));

    if (wire != nullptr)
        wire (content, hostComponent, closeEmbeddedDialog);
}
}   // namespace TamDialog
