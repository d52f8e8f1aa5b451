// The items of the main panel's combo boxes.

#include "mainwindow/OptionItems.h"

#include "uikit/Palette.h"

// Item IDs are positions counted from 1, and the options file stores the ID, so inserting or
// reordering items changes what a stored ID selects.
const std::vector<optionItems::Item> optionItems::sampleRates = {
    { "Preserve", 0 },
    { "44.1k", 44100 },
    { "48k", 48000 },
    { "88.2k", 88200 },
    { "96k", 96000 },
    { "192k", 192000 },
};

const std::vector<optionItems::Item> optionItems::bitDepths = {
    { "Preserve", 0 },
    { "16-bit", 16 },
    { "24-bit", 24 },
    { "32-bit float", 32 },
};

void optionItems::fill (juce::ComboBox& box, const std::vector<Item>& items)
{
    box.clear (juce::dontSendNotification);
    // IDs start at 1 because a JUCE combo box treats ID 0 as "nothing selected".
    int id = 1;
    for (auto& item : items)
        box.addItem (Tamvox::ui::fiveSpaces + item.text, id++);
    box.setSelectedId (1, juce::dontSendNotification);
}

int optionItems::valueOf (const std::vector<Item>& items, int itemId)
{
    // An out-of-range ID gives 0, the preserve value. Examples are 0 when nothing is selected, or
    // 7 for the six sample rates.
    return itemId >= 1 && itemId <= (int) items.size() ? items[(size_t) itemId - 1].value : 0;
}

void optionItems::fillSampleRateBox (juce::ComboBox& box)
{
    fill (box, sampleRates);
}

void optionItems::fillBitDepthBox (juce::ComboBox& box)
{
    fill (box, bitDepths);
}
