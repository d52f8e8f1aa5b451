// The hover animator of the main window.

#include "mainwindow/HoverAnimator.h"

#include "uikit/AnimationCurves.h"
#include "uikit/ComponentNames.h"

using Tamvox::ui::hoverAmountProperty;

void HoverAnimator::animateTo (juce::Component* component, float target, juce::uint32 nowMs)
{
    if (component == nullptr)
        return;

    // operator[] makes the entry on first use; a second call for the same component replaces its
    // running animation.
    auto& entry = entries[component];
    entry.component = component;

    // A control that has never been animated is as hovered as the mouse says.
    float current = component->isMouseOverOrDragging (true) ? 1.0f : 0.0f;
    // A stored hover property wins over the mouse state, so a reversal mid-animation starts from
    // the partly eased level instead of jumping to 0 or 1.
    if (auto* value = component->getProperties().getVarPointer (hoverAmountProperty))
        current = (float) (double) *value;

    entry.from = entry.level = current;
    entry.to = juce::jlimit (0.0f, 1.0f, target);
    entry.startMs = nowMs;

    startTimer (animation::timerIntervalMs);

    // The level is stored and repainted at once, so the control shows its current level before the
    // first tick.
    component->getProperties().set (hoverAmountProperty, (double) entry.level);
    component->repaint();
}

void HoverAnimator::advance (juce::uint32 nowMs)
{
    for (auto it = entries.begin(); it != entries.end();)
    {
        auto& entry = it->second;
        auto* component = entry.component.get();
        // A deleted control leaves a null weak reference; its entry is dropped without touching
        // it.
        if (component == nullptr)
        {
            it = entries.erase (it);
            continue;
        }

        auto elapsed = animation::elapsedMs (entry.startMs, nowMs);
        entry.level = animation::hoverLevelAt (entry.from, entry.to, elapsed);
        component->getProperties().set (hoverAmountProperty, (double) entry.level);
        component->repaint();

        // The entry goes only after its last level has been written, so the final paint uses the
        // level at full progress.
        if (animation::progressOf (elapsed, animation::hoverMs) >= 1.0f)
            it = entries.erase (it);
        else
            ++it;
    }

    // The timer stops once no entry is left, which is what isAnimating reports.
    if (entries.empty())
        stopTimer();
}

void HoverAnimator::timerCallback()
{
    advance (juce::Time::getMillisecondCounter());
}
