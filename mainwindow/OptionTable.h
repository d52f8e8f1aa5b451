#pragma once

// One row per option of the options file: its key, its default, the control that shows it (and so
// how the value is read and written, and its range or items) and the field of the settings
// snapshot it fills. Loading, saving and the snapshot are loops over the window's table of these
// rows (MainComponent::optionTable). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/OptionItems.h"
#include "mainwindow/ProcessingSettings.h"

#include <variant>
#include <vector>

/** A choice box: stored as its selected item ID, loaded within the IDs of its items; the snapshot
    takes the selected item's value.
*/
struct ChoiceOption
{
    const char* key;
    int defaultId;
    juce::ComboBox& box;
    const std::vector<optionItems::Item>& items;
    int ProcessingSettings::*field;
};

/** A switch: stored as its state. */
struct SwitchOption
{
    const char* key;
    bool defaultOn;
    juce::Button& toggle;
    bool ProcessingSettings::*field;
};

/** A slider: stored as its value, loaded within the slider's range and snapped to its step (a
    value that is not a finite number reads as 0).
*/
struct NumberOption
{
    const char* key;
    double defaultValue;
    juce::Slider& slider;
    double ProcessingSettings::*field;
};

using SettingsOption = std::variant<ChoiceOption, SwitchOption, NumberOption>;

namespace settingsOption
{
/** The option's key in the options file. */
const char* keyOf (const SettingsOption& option);

/** Sets the control from the file (the row's default when the key is missing), without
    notification.
*/
void load (const SettingsOption& option, const juce::PropertySet& file);

/** Writes the control's value under the option's key. */
void save (const SettingsOption& option, juce::PropertySet& file);

/** Fills the option's field of the snapshot from the control. */
void take (const SettingsOption& option, ProcessingSettings& snapshot);
}   // namespace settingsOption
