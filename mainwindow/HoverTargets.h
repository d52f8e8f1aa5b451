#pragma once

// Which control of the main window reacts to a mouse event, and the shape of its click flash.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/ControlStyle.h"

/** The control that hovers and flashes for an event on component, or null: walks from component
    up its parents and stops with null at root (the window) or when the parents run out. Disabled
    components are passed over; the text label of a combo box stands for the box; drop zone, combo
    boxes and buttons react; sliders and text editors react except the normalise target's; labels
    react only when they take mouse clicks.
*/
juce::Component* findHoverTarget (juce::Component* component, const juce::Component* root);

using Tamvox::ui::FlashShape;

/** The flash shape for a target that findHoverTarget returned: the shape set on the control when
    it has one (Tamvox::ui::setFlashShape), else by its kind: toggle buttons 12, combo boxes 6,
    buttons 12 when drawn outlined or with a quiet fill and 6 otherwise, anything else a plain
    rectangle; the inset is 1.5.
*/
FlashShape flashShapeFor (const juce::Component& target);

/** The flash rectangle: area shrunk by inset on every side, width and height not below 0. */
juce::Rectangle<float> flashRectangle (juce::Rectangle<int> area, float inset);
