#pragma once

// The modal box that holds the interface-size menu. Escape and a click outside it ask its surface
// to close the menu (with the fade) instead of dismissing the box at once. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamRescale
{
class Surface;

class MenuBox : public juce::CallOutBox
{
public:
    /** A box for the menu, pointing at area, as a child of parent; owner is told to close. */
    MenuBox (juce::Component& menu, juce::Rectangle<int> area, juce::Component* parent, Surface& owner);
    ~MenuBox() override;

    /** Escape closes the menu; any other key is not handled. */
    bool keyPressed (const juce::KeyPress&) override;
    /** A click outside the box while it is modal closes the menu. */
    void inputAttemptWhenModal() override;

private:
    Surface* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBox)
};
}   // namespace tamRescale
