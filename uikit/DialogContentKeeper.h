#pragma once

// Owns the contents of the embedded dialogs. A dialog is closed from inside its own button's
// click handler, so its content must outlive that call: a released content is deleted on a later
// turn of the message loop, and whatever is still kept goes with the keeper.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace TamDialog
{
class DialogContentKeeper : private juce::AsyncUpdater
{
public:
    DialogContentKeeper();
    /** Deletes every content still kept, shown or released. */
    ~DialogContentKeeper() override;

    /** Takes ownership of a dialog's content; returns it. Message thread only. */
    juce::Component* keep (std::unique_ptr<juce::Component> content);

    /** Schedules a kept content for deletion on a later turn of the message loop. Does nothing
        for a content that is not kept here. Message thread only.
    */
    void release (juce::Component* content);

    /** Deletes every content kept now, shown or released. Message thread only. */
    void deleteAll();

    /** Contents kept now, shown and released alike. */
    int size() const noexcept { return (int) (shown.size() + released.size()); }

private:
    void handleAsyncUpdate() override;

    std::vector<std::unique_ptr<juce::Component>> shown, released;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogContentKeeper)
};
}   // namespace TamDialog
