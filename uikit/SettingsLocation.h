#pragma once

// Where the program keeps its settings files: the folder "Tamvox" in the user's application data
// folder (on Linux ~/.config, or $XDG_CONFIG_HOME when set).

#include <juce_core/juce_core.h>

namespace Tamvox::ui
{
/** The folder that holds the settings files; it may not exist yet. */
juce::File settingsFolder();

/** The settings file of this name: settingsFolder()/name.settings. JUCE's PropertiesFile options
    would put it straight into the home folder on Linux, so callers open this path explicitly.
*/
juce::File settingsFileNamed (const juce::String& name);
}   // namespace Tamvox::ui
