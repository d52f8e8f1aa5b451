/*
 * Defines the single panel style by aggregate initialisation in the struct's member order, so
 * reordering PanelStyle's members would silently move these values to other fields.
 */
#include "uikit/PanelStyle.h"

namespace Tamvox::ui
{
const PanelStyle standardPanelStyle {
    { juce::Colour (0x7a000000), 52, 8.0f, 16.0f },
    { juce::Colour (0x3b000000), 32, 4.0f, 5.0f },
    juce::Colour (0xde0f0f12),
    juce::Colour (0xd1030305),
    juce::Colour (0x2effffff),
    juce::Colour (0x14ffffff),
    juce::Colour (0x3d000000),
    12.0f,
    1.0f
};
}   // namespace Tamvox::ui
