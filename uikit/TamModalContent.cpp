/*
 * Paints an embedded dialog's content as one standard shadowed panel over its bounds and ignores
 * backdrop presses.
 */
#include "uikit/TamModalContent.h"

#include "uikit/ShadowedPanel.h"

namespace TamDialog
{
TamModalContent::TamModalContent()
{
    // Not opaque, so whatever lies behind the panel's shadow is painted first.
    setOpaque (false);
}

TamModalContent::~TamModalContent() = default;

void TamModalContent::paint (juce::Graphics& g)
{
    Tamvox::ui::paintShadowedPanel (g, Tamvox::ui::standardPanelStyle, getLocalBounds().toFloat());
}

void TamModalContent::backdropClicked() {}
}   // namespace TamDialog
