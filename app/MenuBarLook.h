#pragma once

// The look of the window's menu bar and its menus: Linux has no system menu bar, so the window
// carries one, drawn in the product's colours with the embedded fonts.

#include <juce_gui_basics/juce_gui_basics.h>

class MenuBarLook : public juce::LookAndFeel_V4
{
public:
    /** Loads the embedded typefaces and sets the menu colours. */
    MenuBarLook();

    /** The embedded face for the font (Montserrat Medium for anything but the embedded families). */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    /** Montserrat Medium 15. */
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    /** Montserrat Medium 16. */
    juce::Font getPopupMenuFont() override;
    /** 28 pixels. */
    int getDefaultMenuBarHeight() override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;
};
