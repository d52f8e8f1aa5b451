#pragma once

// The items of the main panel's sample-rate and bit-depth boxes, each with the value the settings
// snapshot takes for it, and the normalise target's range. Every item text starts with five
// spaces: the boxes show the text indented that way. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace optionItems
{
/** An item of a choice box: the text shown (after five spaces) and the value the settings
    snapshot takes for it. Item IDs count from 1 in table order.
*/
struct Item
{
    const char* text;
    int value;
};

/** "Preserve", "44.1k", "48k", "88.2k", "96k", "192k": the rate in Hz, 0 keeps each file's rate. */
extern const std::vector<Item> sampleRates;
/** "Preserve", "16-bit", "24-bit", "32-bit float": 16, 24 or 32 (float), 0 keeps each file's depth. */
extern const std::vector<Item> bitDepths;

/** Clears the box and adds the items with IDs 1, 2, ..., each text prefixed by five spaces;
    selects ID 1 without notification.
*/
void fill (juce::ComboBox& box, const std::vector<Item>& items);

/** The value of the item with this ID; 0 (preserve) when there is no such item. */
int valueOf (const std::vector<Item>& items, int itemId);

/** fill with the sample rates (IDs 1 to 6) and the bit depths (IDs 1 to 4). */
void fillSampleRateBox (juce::ComboBox& box);
void fillBitDepthBox (juce::ComboBox& box);

/** The normalise target's range, step and default, in dBFS. */
constexpr double normaliseMinDb = -24.0, normaliseMaxDb = 0.0, normaliseStepDb = 0.1, normaliseDefaultDb = -3.0;
}   // namespace optionItems
