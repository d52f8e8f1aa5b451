/*
 * Sends Escape and clicks outside the modal box to the surface's closeMenu rather than letting the
 * box dismiss itself. The owner is dereferenced on every such event, so it must outlive the box.
 */
#include "uikit/RescaleMenuBox.h"

#include "uikit/RescaleSurface.h"

namespace tamRescale
{
MenuBox::MenuBox (juce::Component& menu, juce::Rectangle<int> area, juce::Component* parent, Surface& ownerSurface)
    : juce::CallOutBox (menu, area, parent),
      owner (&ownerSurface)
{
}

MenuBox::~MenuBox() = default;

bool MenuBox::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        owner->closeMenu();
        return true;
    }
    // Other keys return false, so they reach other key handlers.
    return false;
}

void MenuBox::inputAttemptWhenModal()
{
    owner->closeMenu();
}
}   // namespace tamRescale
