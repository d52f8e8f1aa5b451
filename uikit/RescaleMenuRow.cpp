/*
 * Paints one row of the interface-size menu and animates its hover fill. Entering or leaving the
 * row starts a linear ramp from the current level towards 1 or 0, and a timer steps it until it
 * reaches the target. The first and last rows round only their outer corners, so the fill fits the
 * menu's rounded panel. The ticked row adds an accent bar at its left.
 */
#include "uikit/RescaleMenuRow.h"

#include "uikit/AnimationCurves.h"
#include "uikit/Palette.h"

namespace tamRescale
{
Row::Row (int percent, bool isTicked, bool isFirstRow, bool isLastRow, const juce::Font& rowFont)
    : juce::Button (juce::String (percent) + "%"),
      ticked (isTicked),
      isFirst (isFirstRow),
      isLast (isLastRow),
      font (rowFont)
{
    // A click on a row takes no keyboard focus.
    setWantsKeyboardFocus (false);
}

Row::~Row()
{
    // The hover timer is stopped first, so no tick reaches a row that is being destroyed.
    stopTimer();
}

void Row::setTicked (bool isTicked)
{
    ticked = isTicked;
    repaint();
}

void Row::aimHover (float target, juce::uint32 nowMs)
{
    // Starting from the current level rather than from 0 or 1 lets a reversal mid-ramp carry on
    // without a jump.
    hoverFrom = hoverAmount;
    hoverTarget = target;
    hoverStartMs = nowMs;
    startTimer (animation::timerIntervalMs);
}

void Row::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    aimHover (1.0f, juce::Time::getMillisecondCounter());
}

void Row::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    aimHover (0.0f, juce::Time::getMillisecondCounter());
}

void Row::timerCallback()
{
    advance (juce::Time::getMillisecondCounter());
}

void Row::advance (juce::uint32 nowMs)
{
    // The rows' highlight moves in a straight line, not eased.
    auto t = animation::progressOf (animation::elapsedMs (hoverStartMs, nowMs), animation::hoverMs);
    hoverAmount = animation::linear (hoverFrom, hoverTarget, t);
    repaint();

    // Each tick repaints; the timer stops once progress reaches 1.
    if (t >= 1.0f)
        stopTimer();
}

void Row::paintButton (juce::Graphics& g, bool, bool)
{
    using namespace Tamvox::ui;
    auto bounds = getLocalBounds().toFloat();

    if (hoverAmount > 0.0f)
    {
        // Rounded only on the menu's outer corners, so that the fill follows the menu's outline.
        juce::Path fill;
        fill.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 12.0f, 12.0f,
                                  isFirst, isFirst, isLast, isLast);
        // Below full hover the alpha is rounded to steps of 1/255: hover 0.5 gives roundToInt
        // (127.5) = 128, so the alpha is 128/255, about 0.502.
        auto alpha = hoverAmount >= 1.0f ? 1.0f : (float) juce::roundToInt (hoverAmount * 255.0f) / 255.0f;
        g.setColour (greyColour.withAlpha (alpha));
        g.fillPath (fill);
    }

    if (ticked)
    {
        g.setColour (accentColour);
        // A 2 x 16 bar at x 10, centred vertically: on a row 32 high it spans y 8 to 24.
        g.fillRoundedRectangle (10.0f, (float) (getHeight() - 16) / 2.0f, 2.0f, 16.0f, 1.0f);
    }

    g.setColour (ticked ? scaleMenuTickedTextColour : scaleMenuTextColour);
    g.setFont (font);
    // The button text, the percent label, is centred over the whole row.
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}
}   // namespace tamRescale
