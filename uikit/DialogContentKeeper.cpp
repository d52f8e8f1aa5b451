#include "uikit/DialogContentKeeper.h"

#include <algorithm>

namespace TamDialog
{
DialogContentKeeper::DialogContentKeeper() = default;

DialogContentKeeper::~DialogContentKeeper()
{
    deleteAll();
}

void DialogContentKeeper::deleteAll()
{
    cancelPendingUpdate();
    released.clear();

    // The newest first, as the hosts go.
    while (! shown.empty())
        shown.pop_back();
}

juce::Component* DialogContentKeeper::keep (std::unique_ptr<juce::Component> content)
{
    if (content == nullptr)
        return nullptr;

    shown.push_back (std::move (content));
    return shown.back().get();
}

void DialogContentKeeper::release (juce::Component* content)
{
    auto it = std::find_if (shown.begin(), shown.end(), [content] (auto& c)
                            { return c.get() == content; });
    if (content == nullptr || it == shown.end())
        return;

    released.push_back (std::move (*it));
    shown.erase (it);
    triggerAsyncUpdate();
}

void DialogContentKeeper::handleAsyncUpdate()
{
    // Moved out first, so the list is sound while the contents are destroyed.
    auto gone = std::move (released);
    released.clear();
    gone.clear();
}
}   // namespace TamDialog
