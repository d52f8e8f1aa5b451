// The style properties of the interface's controls.

#include "uikit/ControlStyle.h"

namespace Tamvox::ui
{
namespace
{
// A property that is not set reads as 0, which is why the standard value of each style enum is 0.
int intProperty (const juce::Component& c, const juce::Identifier& name)
{
    if (auto* value = c.getProperties().getVarPointer (name))
        return (int) *value;
    return 0;
}
}   // namespace

void setButtonStyle (juce::Component& button, ButtonStyle style)
{
    button.getProperties().set (buttonStyleProperty, (int) style);
}

ButtonStyle getButtonStyle (const juce::Component& button)
{
    return (ButtonStyle) intProperty (button, buttonStyleProperty);
}

void setSliderLook (juce::Component& slider, SliderLook look)
{
    slider.getProperties().set (sliderLookProperty, (int) look);
}

SliderLook getSliderLook (const juce::Component& slider)
{
    return (SliderLook) intProperty (slider, sliderLookProperty);
}

void setFlashShape (juce::Component& control, FlashShape shape)
{
    // Both values are stored as doubles, and getFlashShape reads them back the same way.
    control.getProperties().set (flashCornerProperty, (double) shape.cornerRadius);
    control.getProperties().set (flashInsetProperty, (double) shape.inset);
}

std::optional<FlashShape> getFlashShape (const juce::Component& control)
{
    auto& properties = control.getProperties();
    auto* corner = properties.getVarPointer (flashCornerProperty);
    auto* inset = properties.getVarPointer (flashInsetProperty);
    // A shape counts only when both properties are present; setFlashShape always writes the pair.
    if (corner == nullptr || inset == nullptr)
        return std::nullopt;

    return FlashShape { (float) (double) *corner, (float) (double) *inset };
}

void setFlashes (juce::Component& control, bool flashes)
{
    control.getProperties().set (flashesProperty, flashes);
}

bool getFlashes (const juce::Component& control)
{
    // When the property is absent the answer is true, so a control flashes unless
    // setFlashes(false) was called on it.
    if (auto* value = control.getProperties().getVarPointer (flashesProperty))
        return (bool) *value;
    return true;
}
}   // namespace Tamvox::ui
