#pragma once

// The main window's content: the scaled content surface, filling it. The window resizes itself to
// fit this component, so every size the surface asks for becomes the window's size.
// Message thread only.

#include "uikit/RescaleSurface.h"

namespace tamRescale
{
class AppContent : public juce::Component
{
public:
    /** Hands the content to a new surface, whose size requests set this component's size, then
        asks for the saved scale without saving it again.
    */
    AppContent (std::unique_ptr<juce::Component> content, const juce::String& name, const juce::Font& font);
    ~AppContent() override;

    /** The surface, which owns the content. */
    Surface& getSurface() noexcept { return surface; }

    void resized() override;

private:
    Surface surface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppContent)
};
}   // namespace tamRescale
