/*
 * Draws the interface-size button as two stroked corner arrows and runs two timer-driven
 * animations: a linear hover level and a smoothstep fade-in of the component's alpha.
 * updateHoverTarget works out the target from the menu state, mouse-over and press, and restarts
 * the 250 ms ramp from the current level only when the target changes. Paint calls it too, so any
 * repaint picks up a change of state. hideForLock and startFadeIn bracket the start-up lock.
 * pressStartedHere gates drag and release, so a press that began elsewhere never clicks the
 * button.
 */
#include "uikit/RescaleResizeButton.h"

#include "uikit/AnimationCurves.h"

namespace tamRescale
{
ResizeButton::ResizeButton()
    : juce::Button ("Interface size")
{
    setTooltip ("Interface size");
    // A click on the button takes no keyboard focus.
    setWantsKeyboardFocus (false);

    // Two corner arrows in a 24 x 24 box: top-left and bottom-right, pointing outwards.
    icon.startNewSubPath (4.0f, 10.0f);
    icon.lineTo (4.0f, 4.0f);
    icon.lineTo (10.0f, 4.0f);
    icon.startNewSubPath (4.0f, 4.0f);
    icon.lineTo (10.0f, 10.0f);
    icon.startNewSubPath (20.0f, 14.0f);
    icon.lineTo (20.0f, 20.0f);
    icon.lineTo (14.0f, 20.0f);
    icon.startNewSubPath (20.0f, 20.0f);
    icon.lineTo (14.0f, 14.0f);
}

ResizeButton::~ResizeButton()
{
    // The timer is stopped first, so no tick reaches a button that is being destroyed.
    stopTimer();
}

//==============================================================================
void ResizeButton::advanceHover (double nowMs)
{
    // The hover level is recomputed from the ramp's start time, never accumulated, so irregular
    // timer ticks do not change where the ramp ends.
    hoverAmount = animation::linear (hoverFrom, hoverTarget, (float) animation::progressOf (nowMs - hoverStartMs, fadeMs));
}

void ResizeButton::updateHoverTarget (double now)
{
    // The level is brought up to date first, so a new ramp starts from the level actually shown.
    advanceHover (now);

    auto target = (menuOpen || isMouseOver (true) || isDown()) ? 1.0f : 0.0f;
    // An unchanged target leaves the running ramp alone, so the repeated calls from paint do not
    // keep restarting it.
    if (target != hoverTarget)
    {
        hoverFrom = hoverAmount;
        hoverTarget = target;
        hoverStartMs = now;
        // One tick every 16 ms, about 62 a second.
        startTimer (16);
    }
}

void ResizeButton::hideForLock()
{
    pressStartedHere = false;
    fadingIn = false;
    stopTimer();
    menuOpen = false;
    // All three levels are cleared, so after the lock the button starts with no glow and no ramp
    // left to run.
    hoverAmount = hoverFrom = hoverTarget = 0.0f;
    setAlpha (0.0f);
    setEnabled (false);
    setVisible (false);
}

void ResizeButton::startFadeIn (double nowMs)
{
    pressStartedHere = false;
    // Alpha is reset to 0 before the button becomes visible, so it never shows at full opacity
    // before the fade begins.
    setAlpha (0.0f);
    fadeStartMs = nowMs;
    fadingIn = true;
    setEnabled (true);
    setVisible (true);
    startTimer (16);
}

void ResizeButton::setMenuOpen (bool isOpen, double nowMs)
{
    menuOpen = isOpen;
    // Updating the target here starts the glow ramp at once, without waiting for a mouse event.
    updateHoverTarget (nowMs);
    repaint();
}

void ResizeButton::timerCallback()
{
    advance (juce::Time::getMillisecondCounterHiRes());
}

void ResizeButton::advance (double now)
{
    advanceHover (now);

    if (fadingIn)
    {
        auto u = animation::progressOf (now - fadeStartMs, fadeMs);
        // The fade follows the smoothstep curve of the elapsed fraction; fadingIn clears once that
        // fraction reaches 1.
        setAlpha ((float) animation::smoothstep (u));
        if (u >= 1.0)
            fadingIn = false;
    }

    // Every tick repaints, since paint draws the hover level and may start a new ramp.
    repaint();

    // The timer stops only when both animations are done: no fade-in is running, and fadeMs have
    // passed since the last hover ramp started.
    if (! fadingIn && now - hoverStartMs >= fadeMs)
        stopTimer();
}

//==============================================================================
void ResizeButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    updateHoverTarget (juce::Time::getMillisecondCounterHiRes());
}

void ResizeButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    updateHoverTarget (juce::Time::getMillisecondCounterHiRes());
}

void ResizeButton::mouseDown (const juce::MouseEvent& e)
{
    // The flag is set before the base handler runs, so only a press that starts here arms the
    // release.
    pressStartedHere = true;
    juce::Button::mouseDown (e);
}

void ResizeButton::mouseDrag (const juce::MouseEvent& e)
{
    // A drag from a press that began elsewhere is ignored, so the button never shows as held down.
    if (pressStartedHere)
        juce::Button::mouseDrag (e);
}

void ResizeButton::mouseUp (const juce::MouseEvent& e)
{
    if (pressStartedHere)
    {
        pressStartedHere = false;
        juce::Button::mouseUp (e);
    }
    else
    {
        // The press began elsewhere (typically the click that closed the modal menu): no click.
        setState (isMouseOver (true) ? buttonOver : buttonNormal);
    }

    // A release changes isDown and may change mouse-over, so the hover target is recomputed after
    // it.
    updateHoverTarget (juce::Time::getMillisecondCounterHiRes());
}

//==============================================================================
juce::AffineTransform ResizeButton::iconTransform (float width, float height) const
{
    // Half the stroke width on every side, so that the stroke stays inside the area.
    auto bounds = icon.getBounds().expanded (0.875f);
    // The icon area is the button less 6 pixels on every side, never below 0.
    auto area = juce::Rectangle<float> (6.0f, 6.0f, juce::jmax (0.0f, width - 12.0f), juce::jmax (0.0f, height - 12.0f));
    // The smaller ratio keeps the icon's proportions. The icon's points span 4 to 20, which is 16
    // wide and becomes 17.75 once widened by 0.875 on each side. A 36 x 36 button leaves an area
    // 24 wide, so s = 24 / 17.75, about 1.35.
    auto s = juce::jmin (area.getWidth() / bounds.getWidth(), area.getHeight() / bounds.getHeight());

    // Moves the icon's centre to the origin, scales it, then moves it onto the area's centre.
    return juce::AffineTransform::translation (-bounds.getCentreX(), -bounds.getCentreY())
        .scaled (s)
        .translated (area.getCentreX(), area.getCentreY());
}

void ResizeButton::paintButton (juce::Graphics& g, bool, bool)
{
    // A repaint caused by a press or a change of state also starts the glow ramp.
    updateHoverTarget (juce::Time::getMillisecondCounterHiRes());

    // The icon's alpha runs from 0.72 at rest to 1 at full hover; a hover of 0.5 gives 0.86.
    auto alpha = juce::jlimit (0.0f, 1.0f, 0.72f + 0.28f * hoverAmount);
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.strokePath (icon,
                  juce::PathStrokeType (1.75f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                  iconTransform ((float) getWidth(), (float) getHeight()));
}
}   // namespace tamRescale
