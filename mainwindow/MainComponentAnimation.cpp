// Hover, click flash and fade: which control reacts to the mouse, and how.

#include "mainwindow/MainComponent.h"

#include "mainwindow/HoverTargets.h"
#include "uikit/ControlStyle.h"

using namespace Tamvox::ui;

//==============================================================================
void MainComponent::buildClickFlashLayer()
{
    addAndMakeVisible (clickFlashOverlay);
    clickFlashOverlay.setBounds (getLocalBounds());
}

juce::Component* MainComponent::findHoverTarget (juce::Component* component) const
{
    return ::findHoverTarget (component, this);
}

void MainComponent::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent != nullptr)
        if (auto* target = findHoverTarget (e.eventComponent))
            hoverAnimator.animateTo (target, 1.0f, juce::Time::getMillisecondCounter());
}

void MainComponent::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != nullptr)
        if (auto* target = findHoverTarget (e.eventComponent))
            hoverAnimator.animateTo (target, 0.0f, juce::Time::getMillisecondCounter());
}

void MainComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! isShowing())
        return;

    auto* pressed = e.eventComponent;

    // A press on the normalise slider switches normalisation on; with Alt it also resets the
    // target. A disabled slider (while a START-launched preflight runs) changes nothing.
    if (pressed != nullptr && (pressed == &normaliseTargetSlider || normaliseTargetSlider.isParentOf (pressed)) && normaliseTargetSlider.isEnabled())
    {
        auto& normalise = optionToggles[normaliseRow];
        if (! normalise.getToggleState())
        {
            normalise.setToggleState (true, juce::sendNotificationSync);
            updateNormaliseControls();
            updateNormaliseCaption();
            updateSkipOptionEnablement();
            onSettingsChanged();
            saveSettings();
        }

        if (e.mods.isAltDown())
            normaliseTargetSlider.setValue (-3.0, juce::sendNotificationSync);
    }

    if (pressed == nullptr || (pressed != this && ! isParentOf (pressed)))
        return;

    auto* target = findHoverTarget (pressed);
    if (target == nullptr)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    // Dialog contents light up but never flash.
    if (auto* host = getTopDialogHost(); host != nullptr && (target == host || host->isParentOf (target)))
    {
        hoverAnimator.animateTo (target, 1.0f, now);
        return;
    }

    // Sliders, and controls set not to flash (the header area), light up but never flash.
    auto flashes = dynamic_cast<juce::Slider*> (target) == nullptr && getFlashes (*target);
    if (flashes)
    {
        auto area = getLocalArea (target, target->getLocalBounds()).getIntersection (getLocalBounds());
        if (! area.isEmpty())
        {
            auto shape = flashShapeFor (*target);
            auto rect = flashRectangle (area, shape.inset);
            if (rect.getWidth() > 0.0f && rect.getHeight() > 0.0f)
                clickFlashOverlay.triggerClickFlash (rect, shape.cornerRadius, now);
        }
    }

    hoverAnimator.animateTo (target, 1.0f, now);
}
