#pragma once

// The embedded dialogs' look-and-feel: the embedded fonts and product colours, and no window
// frame. Each dialog content owns one; its host installs it on itself.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TamDialog
{
class TamDialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Loads the embedded typefaces and sets the dialog colours. */
    TamDialogLookAndFeel();

    /** The embedded face for the font; Montserrat Medium when the chosen face is missing. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** Draws nothing: an embedded dialog has no window frame. */
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
    /** Draws nothing: an embedded dialog has no title bar. */
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamDialogLookAndFeel)
};
}   // namespace TamDialog
