/*
 * Holds the scaled surface as the window's content: the surface's size requests resize this
 * component, and resized gives the surface the full area.
 */
#include "uikit/RescaleAppContent.h"

namespace tamRescale
{
AppContent::AppContent (std::unique_ptr<juce::Component> content, const juce::String& name, const juce::Font& font)
    : surface (std::move (content), name, font, [this] (int width, int height)
               { setSize (width, height); })
{
    addAndMakeVisible (surface);
    // Re-applies the current scale with false, which does not save it again.
    surface.setScale (surface.getCurrentScale(), false);
}

AppContent::~AppContent() = default;

void AppContent::resized()
{
    surface.setBounds (0, 0, getWidth(), getHeight());
}
}   // namespace tamRescale
