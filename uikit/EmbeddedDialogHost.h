#pragma once

// The component that shows one embedded dialog: it covers the whole window with a dark
// translucent backdrop and centres the dialog's content on it.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TamDialog
{
class EmbeddedDialogHost : public juce::Component,
                           private juce::FocusChangeListener
{
public:
    /** Shows `content` (may be null) as its only child, without owning it. Takes keyboard focus
        when given it, but not from a click. Message thread only.
    */
    explicit EmbeddedDialogHost (juce::Component* content);
    ~EmbeddedDialogHost() override;

    /** A press on the backdrop outside the content goes to the content's backdrop hook, which
        leaves the dialog open; presses inside the content are its own.
    */
    void mouseDown (const juce::MouseEvent&) override;
    /** The backdrop: black at alpha 128 over the whole host. */
    void paint (juce::Graphics&) override;
    /** Centres the content at its own size (640 x 384 when it has none). */
    void resized() override;

    /** Keeps the keyboard inside the dialog: Tab, Shift+Tab, Return, Space and Escape are taken
        here and do nothing, so they never move focus to, or click, a control behind the dialog.
        Other keys (the menu commands) go on to the window. Returns true for the keys it takes.
    */
    bool keyPressed (const juce::KeyPress&) override;

    /** True when no other dialog host lies above this one in its parent. */
    bool isTopDialog() const;

    /** The content shown, or null. */
    juce::Component* getContent() const noexcept { return content; }

private:
    /** Takes the keyboard back when it has gone to the window or a control behind this dialog,
        as when the window regains the focus of the desktop.
    */
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component* content = nullptr;
    float fade = 1.0f;
    int slide = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedDialogHost)
};
}   // namespace TamDialog
