#pragma once

// The embedded dialog kit's entry points: show a confirm dialog, or any content, over a dialog
// owner (the main window), and the two steps that push a dialog host onto the owner's dialog stack
// and take it off again. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/ConfirmContent.h"
#include "uikit/DialogStack.h"
#include "uikit/EmbeddedDialogHost.h"

#include <functional>
#include <memory>

namespace TamDialog
{
/** Pushes a host onto the owner's dialog stack: adds it on top of the owner's children, sizes it
    to the owner, counts it, restores the overlay order and gives it keyboard focus. Does nothing
    for a null host.
*/
void presentDialogHost (DialogOwner& owner, std::unique_ptr<EmbeddedDialogHost> host);

/** Takes a host off the owner's dialog stack and destroys it; the dialog below becomes the top.
    Its content, when the kit owns it, is deleted on a later turn of the message loop. Does
    nothing for a null host or one that is not on the stack.
*/
void dismissDialogHost (DialogOwner& owner, juce::Component* host);

struct Factory
{
    /** Shows a confirm dialog over owner and returns at once. onResult (may be empty) is called
        with 1 for the confirm button, 0 for the cancel button, while the dialog is still on the
        stack; the dialog then closes. An empty confirmText gives "OK"; an empty cancelText
        shows the confirm button only. Nothing happens for a null owner.
    */
    static void showConfirm (DialogOwner* owner, const juce::String& title, const juce::String& message,
                             const juce::String& confirmText, const juce::String& cancelText,
                             std::function<void (int)> onResult);

    /** Makes a content, hosts it over owner and lets `wire` connect its controls to the dialog's
        close function, which reports a result through onClose and then dismisses the dialog.
        The kit owns the content from here on. Nothing happens for a null owner or when
        makeContent gives null.
    */
    template <typename Content>
    static void showOwnedContent (DialogOwner* owner,
                                  std::function<Content*()> makeContent,
                                  std::function<void (Content*, juce::Component*, std::function<void (int)>)> wire,
                                  std::function<void (Content*, int)> onClose)
    {
        static_assert (std::is_base_of_v<juce::Component, Content>);

        if (owner == nullptr || makeContent == nullptr)
            return;

        std::unique_ptr<juce::Component> content (makeContent());
        if (content == nullptr)
            return;

        AnyWire anyWire;
        if (wire != nullptr)
            anyWire = [wire] (juce::Component* c, juce::Component* host, std::function<void (int)> close)
            { wire (static_cast<Content*> (c), host, std::move (close)); };

        AnyClose anyClose;
        if (onClose != nullptr)
            anyClose = [onClose] (juce::Component* c, int result)
            { onClose (static_cast<Content*> (c), result); };

        showContent (owner->getDialogStack(), std::move (content), std::move (anyWire), std::move (anyClose));
    }

private:
    using AnyWire = std::function<void (juce::Component*, juce::Component*, std::function<void (int)>)>;
    using AnyClose = std::function<void (juce::Component*, int)>;

    static void showContent (DialogStack& stack, std::unique_ptr<juce::Component> content, AnyWire wire, AnyClose onClose);
};
}   // namespace TamDialog
