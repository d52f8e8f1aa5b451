#pragma once

// The items of the main panel's sample-rate and bit-depth boxes. Every item text starts with five
// spaces: the boxes show the text indented that way, and the settings snapshot parses it.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace optionItems
{
/** Clears the box and adds "Preserve", "44.1k", "48k", "88.2k", "96k", "192k" with IDs 1 to 6,
    each prefixed by five spaces; selects ID 1 without notification.
*/
void fillSampleRateBox (juce::ComboBox& box);

/** Clears the box and adds "Preserve", "16-bit", "24-bit", "32-bit float" with IDs 1 to 4,
    each prefixed by five spaces; selects ID 1 without notification.
*/
void fillBitDepthBox (juce::ComboBox& box);
}   // namespace optionItems
