// The embedded dialog stack: pushing dialog hosts onto the window, taking them off, and what is
// left open when the window goes.

#include "mainwindow/MainComponent.h"

#include <algorithm>

namespace TamDialog
{
void presentDialogHost (MainComponent& owner, std::unique_ptr<EmbeddedDialogHost> host)
{
    if (host == nullptr)
        return;

    auto* h = host.get();
    owner.dialogHosts.push_back (std::move (host));
    owner.addAndMakeVisible (h);
    h->setBounds (0, 0, owner.getWidth(), owner.getHeight());
    owner.topDialogHost = h;
    ++owner.openDialogCount;
    owner.layoutOverlays();

    // Only a component on the screen can take the keyboard.
    if (h->isShowing())
        h->grabKeyboardFocus();
}

void dismissDialogHost (MainComponent& owner, juce::Component* host)
{
    if (host == nullptr)
        return;

    auto& hosts = owner.dialogHosts;
    auto it = std::find_if (hosts.begin(), hosts.end(), [host] (auto& h)
                            { return h.get() == host; });
    if (it == hosts.end())
        return;

    auto* content = (*it)->getContent();

    host->setLookAndFeel (nullptr);
    owner.removeChildComponent (host);
    hosts.erase (it);

    if (--owner.openDialogCount <= 0)
        owner.openDialogCount = 0;

    owner.topDialogHost = hosts.empty() ? nullptr : hosts.back().get();

    // The content's own button may still be inside its click handler: it goes later.
    owner.dialogContents.release (content);

    owner.layoutOverlays();
}

void Factory::showContent (MainComponent& owner, std::unique_ptr<juce::Component> ownedContent, AnyWire wire, AnyClose onClose)
{
    auto* content = owner.dialogContents.keep (std::move (ownedContent));
    auto host = std::make_unique<EmbeddedDialogHost> (content);
    auto* hostComponent = host.get();

    juce::WeakReference<juce::Component> ownerRef (&owner), contentRef (content), hostRef (hostComponent);

    std::function<void (int)> closeEmbeddedDialog = [ownerRef, contentRef, hostRef, onClose] (int result)
    {
        if (ownerRef == nullptr)
            return;

        if (onClose != nullptr && contentRef != nullptr)
            onClose (contentRef.get(), result);

        // The result handler may have closed the window, or this dialog, meanwhile.
        if (auto* window = dynamic_cast<MainComponent*> (ownerRef.get()); window != nullptr && hostRef != nullptr)
            dismissDialogHost (*window, hostRef.get());
    };

    presentDialogHost (owner, std::move (host));

    if (wire != nullptr)
        wire (content, hostComponent, closeEmbeddedDialog);
}
}   // namespace TamDialog

//==============================================================================
int MainComponent::getNumDialogHosts() const noexcept
{
    return (int) dialogHosts.size();
}

TamDialog::EmbeddedDialogHost* MainComponent::getDialogHost (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) dialogHosts.size()) ? dialogHosts[(size_t) index].get() : nullptr;
}

juce::Component* MainComponent::getTopDialogHost() const noexcept
{
    return topDialogHost.get();
}

int MainComponent::getNumDialogContents() const noexcept
{
    return dialogContents.size();
}

void MainComponent::destroyOpenDialogs()
{
    // Newest first; their results are not reported, since nobody is left to hear them.
    while (! dialogHosts.empty())
    {
        auto host = std::move (dialogHosts.back());
        dialogHosts.pop_back();
        host->setLookAndFeel (nullptr);
        removeChildComponent (host.get());
    }

    topDialogHost = nullptr;
    openDialogCount = 0;
    dialogContents.deleteAll();
}
