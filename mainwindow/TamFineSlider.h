#pragma once

// A horizontal slider whose whole range spans a fixed mouse travel: 500 pixels, or 2000 pixels
// while Shift is held for fine adjustment. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class TamFineSlider : public juce::Slider
{
public:
    TamFineSlider() = default;
    ~TamFineSlider() override = default;

    /** Picks the drag sensitivity from Shift, then lets the slider handle the press. */
    void mouseDown (const juce::MouseEvent&) override;
    /** Picks the drag sensitivity from Shift, then lets the slider handle the drag (which moves
        nothing while the slider or a parent is disabled).
    */
    void mouseDrag (const juce::MouseEvent&) override;

    /** Mouse travel in pixels over the whole range, without and with Shift. */
    int dragPixels = 500;
    int fineDragPixels = 2000;

    /** Gives a slider of the window its common form: horizontal, no text box, no jump to the
        mouse, the dragging-hand cursor, 500 and 2000 drag pixels, drawn as an accent track.
    */
    void configureAsWindowSlider();

private:
    void chooseSensitivity (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamFineSlider)
};
