#pragma once

// The embedded dialogs open over one window: their hosts from the oldest (bottom) to the newest
// (top), the top one, how many are open, and the contents that the kit keeps. The window holds
// one and says how its layers go back into order; the dialog kit (Factory, presentDialogHost,
// dismissDialogHost) maintains it. Message thread only; the open count is atomic.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/DialogContentKeeper.h"
#include "uikit/EmbeddedDialogHost.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace TamDialog
{
class DialogStack
{
public:
    /** owner: the component that the dialogs cover; it must outlive the stack. restoreLayers
        (may be empty) is called after a dialog has opened or closed, so the owner can put its
        layers back in order with the top host above them.
    */
    DialogStack (juce::Component& owner, std::function<void()> restoreLayers);
    /** Destroys the dialogs still open, as destroyAll does. */
    ~DialogStack();

    /** Pushes a host: adds it on top of the owner's children, sizes it to the owner, makes it the
        top, counts it, restores the owner's layers and gives it keyboard focus. Nothing for null.
    */
    void present (std::unique_ptr<EmbeddedDialogHost> host);
    /** Takes a host off the stack and destroys it; the one below becomes the top. Its content, when
        kept here, is deleted on a later turn of the message loop. Nothing for a null host or one
        that is not on the stack.
    */
    void dismiss (juce::Component* host);
    /** Destroys every open dialog, the newest first, and every kept content, without reporting
        results or restoring the owner's layers: the owner is going.
    */
    void destroyAll();

    /** Takes ownership of a dialog's content until its dialog is dismissed; returns it. */
    juce::Component* keepContent (std::unique_ptr<juce::Component> content);

    /** The number of hosts on the stack. */
    int getNumHosts() const noexcept { return (int) dialogHosts.size(); }
    /** The host at this place of the stack (0 = oldest), or nullptr. */
    EmbeddedDialogHost* getHost (int index) const noexcept;
    /** The top host, or nullptr when no dialog is open. */
    juce::Component* getTopHost() const noexcept { return dialogHosts.empty() ? nullptr : dialogHosts.back().get(); }
    /** The contents kept now, shown or waiting to be deleted. */
    int getNumContents() const noexcept { return dialogContents.size(); }

    /** The number of open dialogs; never below 0. */
    std::atomic<int> openDialogCount { 0 };

private:
    juce::Component& owner;
    std::function<void()> restoreLayers;

    // Declared before the hosts, which show the contents, so the contents go after them.
    DialogContentKeeper dialogContents;
    std::vector<std::unique_ptr<EmbeddedDialogHost>> dialogHosts;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogStack)
    JUCE_DECLARE_NON_COPYABLE (DialogStack)
};

//==============================================================================
/** What the dialog kit shows its dialogs over: a component that holds a dialog stack. */
class DialogOwner
{
public:
    virtual ~DialogOwner() = default;

    /** The stack of the dialogs open over this owner. Message thread only. */
    virtual DialogStack& getDialogStack() noexcept = 0;
};
}   // namespace TamDialog
