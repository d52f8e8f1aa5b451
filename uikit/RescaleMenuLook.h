#pragma once

// The interface-size menu box's look: no call-out frame, no border, so the menu draws itself.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamRescale
{
class MenuLook : public juce::LookAndFeel_V4
{
public:
    MenuLook() = default;
    ~MenuLook() override = default;

    /** Draws nothing. */
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
    /** 0. */
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
};
}   // namespace tamRescale
