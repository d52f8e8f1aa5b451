// Reading, writing and taking the snapshot of one option, by the kind of its control.

#include "mainwindow/OptionTable.h"

#include <cmath>

namespace
{
void loadRow (const ChoiceOption& o, const juce::PropertySet& file)
{
    // A stored ID is clamped to the item IDs. For the four bit depths, 9 becomes 4 and 0 becomes
    // 1. The row's default applies only when the key is missing.
    const auto id = juce::jlimit (1, (int) o.items.size(), file.getIntValue (o.key, o.defaultId));
    o.box.setSelectedId (id, juce::dontSendNotification);
}

void loadRow (const SwitchOption& o, const juce::PropertySet& file)
{
    o.toggle.setToggleState (file.getBoolValue (o.key, o.defaultOn), juce::dontSendNotification);
}

void loadRow (const NumberOption& o, const juce::PropertySet& file)
{
    auto value = file.getDoubleValue (o.key, o.defaultValue);
    // A stored NaN or infinity becomes 0, which is then clamped to the slider's range. For
    // example, on a range of -24 to 0, a stored 5 becomes 0.
    if (! std::isfinite (value))
        value = 0.0;
    o.slider.setValue (juce::jlimit (o.slider.getMinimum(), o.slider.getMaximum(), value), juce::dontSendNotification);
}

void saveRow (const ChoiceOption& o, juce::PropertySet& file)
{
    // The item ID is written, not the item's value, and loadRow reads it back as an ID. Reordering
    // the items therefore changes what a stored file means.
    file.setValue (o.key, o.box.getSelectedId());
}

void saveRow (const SwitchOption& o, juce::PropertySet& file)
{
    file.setValue (o.key, o.toggle.getToggleState());
}

void saveRow (const NumberOption& o, juce::PropertySet& file)
{
    file.setValue (o.key, o.slider.getValue());
}

void takeRow (const ChoiceOption& o, ProcessingSettings& p)
{
    // field is a pointer to a member, so one takeRow fills whichever snapshot field the row names.
    p.*o.field = optionItems::valueOf (o.items, o.box.getSelectedId());
}

void takeRow (const SwitchOption& o, ProcessingSettings& p)
{
    p.*o.field = o.toggle.getToggleState();
}

void takeRow (const NumberOption& o, ProcessingSettings& p)
{
    p.*o.field = o.slider.getValue();
}
}   // namespace

const char* settingsOption::keyOf (const SettingsOption& option)
{
    // Every alternative has a key member, so one generic lambda serves all three kinds.
    return std::visit ([] (auto& o)
                       { return o.key; },
                       option);
}

void settingsOption::load (const SettingsOption& option, const juce::PropertySet& file)
{
    // Overload resolution on the alternative's type picks the loadRow for that kind of control.
    // save and take dispatch the same way.
    std::visit ([&] (auto& o)
                { loadRow (o, file); },
                option);
}

void settingsOption::save (const SettingsOption& option, juce::PropertySet& file)
{
    std::visit ([&] (auto& o)
                { saveRow (o, file); },
                option);
}

void settingsOption::take (const SettingsOption& option, ProcessingSettings& snapshot)
{
    std::visit ([&] (auto& o)
                { takeRow (o, snapshot); },
                option);
}
