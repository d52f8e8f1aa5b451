#pragma once

// How a control is drawn and how it flashes when pressed, as properties set on the control
// itself. The look-and-feel and the window's click flash read them, so neither has to tell
// controls apart by their class or their component name.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace Tamvox::ui
{
/** The drawings TamLookAndFeel has for a text button. */
enum class ButtonStyle
{
    /** JUCE's own drawing on a transparent background. */
    standard = 0,
    /** A white 3-pixel outline with a hover wash, and its own text (START/STOP, SHOW FOLDER). */
    outlined,
    /** No background at rest, a grey fill as the hover level rises, and 17-high text (CLOSE of
        the advanced settings, SAVE LOG).
    */
    quietFill,
    /** Nothing at rest, a black wash while hovered (the invisible button over the header logo). */
    headerWash
};

/** The drawings TamLookAndFeel has for a horizontal slider. */
enum class SliderLook
{
    /** JUCE's own drawing. */
    standard = 0,
    /** An accent track with a white round thumb (the normalise target and the advanced sliders). */
    accentTrack
};

/** The rounded rectangle a press flashes: the control's area shrunk by inset on every side. */
struct FlashShape
{
    float cornerRadius = 0.0f;
    float inset = 1.5f;
};

/** The component properties that carry the styles; spelled once, here. */
inline const juce::Identifier buttonStyleProperty { "tamButtonStyle" };
inline const juce::Identifier sliderLookProperty { "tamSliderLook" };
inline const juce::Identifier flashCornerProperty { "tamFlashCorner" };
inline const juce::Identifier flashInsetProperty { "tamFlashInset" };
inline const juce::Identifier flashesProperty { "tamFlashes" };

/** Sets or reads a button's style; a button without one is ButtonStyle::standard. */
void setButtonStyle (juce::Component& button, ButtonStyle style);
ButtonStyle getButtonStyle (const juce::Component& button);

/** Sets or reads a slider's look; a slider without one is SliderLook::standard. */
void setSliderLook (juce::Component& slider, SliderLook look);
SliderLook getSliderLook (const juce::Component& slider);

/** Gives a control its own flash shape, in place of the one its kind of control gets. */
void setFlashShape (juce::Component& control, FlashShape shape);
/** The flash shape set on the control, if any. */
std::optional<FlashShape> getFlashShape (const juce::Component& control);

/** Sets whether a press on the control flashes at all (it does unless this says otherwise). */
void setFlashes (juce::Component& control, bool flashes);
bool getFlashes (const juce::Component& control);
}   // namespace Tamvox::ui
