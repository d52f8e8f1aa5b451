/*
 * Draws a rounded bar whose fill eases between dark grey and the accent colour. Mouse enter and
 * press aim the highlight at 1 and mouse exit aims it at 0; each aim records the current level,
 * the target and the counter time, then starts the timer. Every tick calls advance, which works
 * the level out from elapsed time alone and stops the timer once 250 ms have passed. paintButton
 * draws the larger of that level and the pressed state, so a press shows the full accent at once.
 */
#include "uikit/BarButton.h"

#include "uikit/AnimationCurves.h"
#include "uikit/EmbeddedFonts.h"
#include "uikit/Palette.h"

namespace TamDialog
{
BarButton::BarButton (const juce::String& name)
    : juce::Button (name),
      font (Tamvox::ui::montserratMedium (16.0f))
{
    setWantsKeyboardFocus (false);
}

BarButton::~BarButton()
{
    stopTimer();
}

void BarButton::setCornerSize (float newSize)
{
    cornerSize = newSize;
    repaint();
}

juce::Colour BarButton::fillForAmount (float amount)
{
    return juce::Colour::fromString ("FF2D2D2D").interpolatedWith (Tamvox::ui::accentColour, juce::jlimit (0.0f, 1.0f, amount));
}

float BarButton::hoverAt (float start, float target, double elapsedMs)
{
    return animation::eased (start, target, (float) animation::progressOf (elapsedMs, (double) animation::hoverMs));
}

void BarButton::animateTo (float target, juce::uint32 nowMs)
{
    // Starting from the current level lets a reversal mid-way ease from where the bar is; for
    // example, an exit at hover 0.6 eases from 0.6 to 0.
    animationStart = hover;
    animationTarget = target;
    animationStartMs = nowMs;
    startTimer (animation::timerIntervalMs);
}

void BarButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    animateTo (1.0f, juce::Time::getMillisecondCounter());
}

void BarButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    animateTo (0.0f, juce::Time::getMillisecondCounter());
}

void BarButton::mouseDown (const juce::MouseEvent& e)
{
    juce::Button::mouseDown (e);
    animateTo (1.0f, juce::Time::getMillisecondCounter());
}

// Release sets no new target: the bar stays lit while the mouse is over it, and only an exit fades
// it.
void BarButton::mouseUp (const juce::MouseEvent& e)
{
    juce::Button::mouseUp (e);
}

void BarButton::timerCallback()
{
    advance (juce::Time::getMillisecondCounter());
}

void BarButton::advance (juce::uint32 nowMs)
{
    // The subtraction works on the wrapping counter, so a wrap between start and now still gives
    // the true gap.
    const auto elapsed = (double) animation::elapsedMs (animationStartMs, nowMs);
    hover = hoverAt (animationStart, animationTarget, elapsed);

    // The last tick has progress clamped to 1, so hover reaches its target before the timer stops.
    if (elapsed >= (double) animation::hoverMs)
        stopTimer();

    repaint();
}

void BarButton::paintButton (juce::Graphics& g, bool, bool isDown)
{
    // For example, a pressed bar at hover 0.3 draws at 1.
    const auto amount = juce::jlimit (0.0f, 1.0f, juce::jmax (isDown ? 1.0f : 0.0f, hover));
    g.setColour (fillForAmount (amount));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);

    g.setColour (juce::Colours::white);
    g.setFont (font);
    // The text is inset 8 px on each side; jmax keeps the width at 0 rather than negative on bars
    // narrower than 16 px.
    g.drawText (getButtonText(), juce::Rectangle<int> (8, 0, juce::jmax (0, getWidth() - 16), juce::jmax (0, getHeight())),
                juce::Justification::centred, true);
}
}   // namespace TamDialog
