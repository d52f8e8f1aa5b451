#include "uikit/DialogStack.h"

#include <algorithm>

namespace TamDialog
{
DialogStack::DialogStack (juce::Component& ownerToCover, std::function<void()> restoreLayersAfterChange)
    : owner (ownerToCover), restoreLayers (std::move (restoreLayersAfterChange))
{
}

DialogStack::~DialogStack()
{
    destroyAll();
}

EmbeddedDialogHost* DialogStack::getHost (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) dialogHosts.size()) ? dialogHosts[(size_t) index].get() : nullptr;
}

juce::Component* DialogStack::keepContent (std::unique_ptr<juce::Component> content)
{
    return dialogContents.keep (std::move (content));
}

void DialogStack::present (std::unique_ptr<EmbeddedDialogHost> host)
{
    if (host == nullptr)
        return;

    auto* h = host.get();
    dialogHosts.push_back (std::move (host));
    owner.addAndMakeVisible (h);
    h->setBounds (0, 0, owner.getWidth(), owner.getHeight());
    ++openDialogCount;

    if (restoreLayers != nullptr)
        restoreLayers();

    // Only a component on the screen can take the keyboard.
    if (h->isShowing())
        h->grabKeyboardFocus();
}

void DialogStack::dismiss (juce::Component* host)
{
    if (host == nullptr)
        return;

    auto it = std::find_if (dialogHosts.begin(), dialogHosts.end(), [host] (auto& h)
                            { return h.get() == host; });
    if (it == dialogHosts.end())
        return;

    auto* content = (*it)->getContent();

    host->setLookAndFeel (nullptr);
    owner.removeChildComponent (host);
    dialogHosts.erase (it);

    if (--openDialogCount <= 0)
        openDialogCount = 0;

    // The content's own button may still be inside its click handler: it goes later.
    dialogContents.release (content);

    if (restoreLayers != nullptr)
        restoreLayers();
}

void DialogStack::destroyAll()
{
    // Newest first; their results are not reported, since nobody is left to hear them.
    while (! dialogHosts.empty())
    {
        auto host = std::move (dialogHosts.back());
        dialogHosts.pop_back();
        host->setLookAndFeel (nullptr);
        owner.removeChildComponent (host.get());
    }

    openDialogCount = 0;
    dialogContents.deleteAll();
}
}   // namespace TamDialog
