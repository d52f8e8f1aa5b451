#include "uikit/SettingsLocation.h"

#include <cstdlib>

namespace Tamvox::ui
{
juce::File settingsFolder()
{
    // JUCE 7 reads the XDG folders from user-dirs.dirs only; the environment variable comes
    // first, and, as the XDG rules say, only an absolute path counts.
    if (auto* configHome = std::getenv ("XDG_CONFIG_HOME"))
    {
        auto path = juce::String::fromUTF8 (configHome);
        if (juce::File::isAbsolutePath (path))
            return juce::File (path).getChildFile ("Tamvox");
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Tamvox");
}

juce::File settingsFileNamed (const juce::String& name)
{
    return settingsFolder().getChildFile (name + ".settings");
}
}   // namespace Tamvox::ui
