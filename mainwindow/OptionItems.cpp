// The items of the main panel's combo boxes.

#include "mainwindow/OptionItems.h"

#include "uikit/Palette.h"

namespace
{
void fill (juce::ComboBox& box, std::initializer_list<const char*> texts)
{
    box.clear (juce::dontSendNotification);
    int id = 1;
    for (auto* text : texts)
        box.addItem (Tamvox::ui::fiveSpaces + text, id++);
    box.setSelectedId (1, juce::dontSendNotification);
}
}   // namespace

void optionItems::fillSampleRateBox (juce::ComboBox& box)
{
    fill (box, { "Preserve", "44.1k", "48k", "88.2k", "96k", "192k" });
}

void optionItems::fillBitDepthBox (juce::ComboBox& box)
{
    fill (box, { "Preserve", "16-bit", "24-bit", "32-bit float" });
}
