// Hover and flash targets of the main window.

#include "mainwindow/HoverTargets.h"

#include "mainwindow/DropZoneComponent.h"
#include "mainwindow/HoverToggleLabel.h"
#include "uikit/ComponentNames.h"
#include "uikit/PanelMetrics.h"

using namespace Tamvox::ui;

juce::Component* findHoverTarget (juce::Component* component, const juce::Component* root)
{
    // The walk starts at the event's own component, so the innermost matching control wins; a
    // disabled one is skipped but its parents are still checked.
    for (auto* q = component; q != nullptr && q != root; q = q->getParentComponent())
    {
        if (! q->isEnabled())
            continue;

        // A plain label inside a combo box is the box's text display, so the box reacts;
        // HoverToggleLabel is excluded and handled as a clickable label below.
        auto* label = dynamic_cast<juce::Label*> (q);
        if (label != nullptr && dynamic_cast<HoverToggleLabel*> (q) == nullptr)
            if (auto* box = dynamic_cast<juce::ComboBox*> (q->getParentComponent()))
                return box;

        if (dynamic_cast<DropZoneComponent*> (q) != nullptr || dynamic_cast<juce::ComboBox*> (q) != nullptr || dynamic_cast<juce::Button*> (q) != nullptr)
            return q;

        if (dynamic_cast<juce::Slider*> (q) != nullptr)
        {
            // The normalise target's slider and text box are passed over, not stopped at, so the
            // walk goes on to their parents.
            if (q->getName() == names::normaliseTargetSlider)
                continue;
            return q;
        }

        if (dynamic_cast<juce::TextEditor*> (q) != nullptr)
        {
            if (q->getName() == names::normaliseTargetBox)
                continue;
            return q;
        }

        // Any other label reacts only when it takes clicks itself; taking clicks for its children
        // alone does not count.
        if (label != nullptr)
        {
            bool clicks = false, childClicks = false;
            label->getInterceptsMouseClicks (clicks, childClicks);
            if (clicks)
                return q;
        }
    }

    return nullptr;
}

FlashShape flashShapeFor (const juce::Component& target)
{
    // A shape set on the control, as HoverToggleLabel's constructor does, overrides the choice by
    // kind.
    if (auto shape = getFlashShape (target))
        return *shape;

    constexpr auto inset = metrics::outlineInset;
    // ToggleButton is tested before Button because it is a Button too and would otherwise get the
    // style-based radius.
    if (dynamic_cast<const juce::ToggleButton*> (&target) != nullptr)
        return { metrics::cornerRadius, inset };
    if (dynamic_cast<const juce::ComboBox*> (&target) != nullptr)
        return { metrics::smallCornerRadius, inset };
    if (dynamic_cast<const juce::Button*> (&target) != nullptr)
    {
        auto style = getButtonStyle (target);
        if (style == ButtonStyle::outlined || style == ButtonStyle::quietFill)
            return { metrics::cornerRadius, inset };
        return { metrics::smallCornerRadius, inset };
    }
    return { 0.0f, inset };
}

juce::Rectangle<float> flashRectangle (juce::Rectangle<int> area, float inset)
{
    auto r = area.toFloat();
    // Example: area (10, 20, 100, 30) with inset 1.5 gives (11.5, 21.5, 97, 27); an area under 3
    // wide gets width 0, not a negative one.
    return { r.getX() + inset, r.getY() + inset, juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
             juce::jmax (0.0f, r.getHeight() - 2.0f * inset) };
}
