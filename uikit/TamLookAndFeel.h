#pragma once

// The main window's look-and-feel: the product colours, the embedded fonts, and drawings chosen
// per control by its component name and its hover level (component property hoverAmountProperty, "tamHoverA").

#include <juce_gui_basics/juce_gui_basics.h>

/** Returns the component's hover level from its "tamHoverA" property as a float, or
    defaultValue when the property is not set. Never writes the property.
*/
float getHoverAmount (const juce::Component& component, float defaultValue);

/** The embedded face for the font (typefaceForFont), else the once-made Montserrat Medium face;
    the rule of both product look-and-feels, which share that face.
*/
juce::Typeface::Ptr productTypefaceForFont (const juce::Font& font);

/** Stateless look-and-feel of the main window; installed on the window's content, so every
    control inside inherits it.
*/
class TamLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Loads the embedded typefaces and sets the product colours. */
    TamLookAndFeel();

    /** The embedded face for the font; Montserrat Medium when the chosen face is missing. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    /** Montserrat Medium 17 for the CLOSE and SAVE LOG buttons, 18 for every other button. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    /** Montserrat Medium 18. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    /** Montserrat Medium 18, whatever font the label holds. */
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamLookAndFeel)
};
