// The window's fine-drag slider.

#include "mainwindow/TamFineSlider.h"

#include "uikit/ControlStyle.h"

void TamFineSlider::chooseSensitivity (const juce::MouseEvent& e)
{
    // Shift is checked on every press and drag, so pressing or releasing it mid-drag changes the
    // rate from that event on.
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragPixels : dragPixels);
}

void TamFineSlider::mouseDown (const juce::MouseEvent& e)
{
    chooseSensitivity (e);
    juce::Slider::mouseDown (e);
}

void TamFineSlider::mouseDrag (const juce::MouseEvent& e)
{
    chooseSensitivity (e);
    juce::Slider::mouseDrag (e);
}

void TamFineSlider::configureAsWindowSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    dragPixels = 500;
    fineDragPixels = 2000;
    // With no jump to the mouse, a press leaves the value unchanged, and only a drag moves it.
    setSliderSnapsToMousePosition (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    Tamvox::ui::setSliderLook (*this, Tamvox::ui::SliderLook::accentTrack);
}
