// The options: the options file, its loading and saving, the change chain and the snapshot.

#include "mainwindow/MainComponent.h"

#include "uikit/Palette.h"
#include "uikit/SettingsLocation.h"

namespace
{
// Alpha of a dimmed control (115 of 255) and of the normalise slider while controls are locked (89 of 255).
constexpr float dimmedAlpha = 115.0f / 255.0f;
constexpr float lockedAlpha = 89.0f / 255.0f;
}   // namespace

//==============================================================================
MainComponent::OptionTable MainComponent::optionTable()
{
    using P = ProcessingSettings;
    using Overlay = AdvancedOverlayComponent;
    auto& s = advancedOverlay;

    // In the order the keys are loaded and written.
    return { {
        ChoiceOption { "sampleRateId", 1, sampleRateBox, optionItems::sampleRates, &P::targetSampleRate },
        ChoiceOption { "bitDepthId", 1, bitDepthBox, optionItems::bitDepths, &P::targetBitDepth },
        SwitchOption { "prefixSequential", false, optionToggles[prefixRow], &P::prefixSequential },
        // Written from the switch itself even while it is disabled, so it comes back as it was;
        // gatherSettings gates it by duplicate detection.
        SwitchOption { "skipEmptyAndDup", true, optionToggles[skipRow], &P::skipEmptyAndDup },
        SwitchOption { "keepSameFolder", false, optionToggles[sameFolderRow], &P::keepSameFolder },
        SwitchOption { "normaliseOn", false, optionToggles[normaliseRow], &P::normaliseOn },
        NumberOption { "normaliseTargetDb", optionItems::normaliseDefaultDb, normaliseTargetSlider, &P::normaliseTargetDb },
        NumberOption { "corrThreshold", Overlay::defaultValue (Overlay::correlation), advancedCorrSlider, &P::corrThreshold },
        NumberOption { "midSideTrigger", Overlay::defaultValue (Overlay::sideMid), advancedSideMidSlider, &P::midSideTrigger },
        NumberOption { "chunkSeconds", Overlay::defaultValue (Overlay::chunk), advancedChunkSlider, &P::chunkSeconds },
        NumberOption { "pannedMonoMaxDiffDb", Overlay::defaultValue (Overlay::pan), advancedPannedMonoSlider, &P::pannedMonoMaxDiffDb },
        SwitchOption { "appendMono", false, s.appendMono, &P::appendMono },
        SwitchOption { "detectDupEmpty", true, s.detectDupEmpty, &P::detectDupEmpty },
        SwitchOption { "detectClipped", true, s.detectClipped, &P::detectClipped },
        SwitchOption { "includeSubfolders", true, s.includeSubfolders, &P::includeSubfolders },
        SwitchOption { "preserveOriginalFormat", true, s.preserveOriginalFormat, &P::preserveOriginalFormat },
        SwitchOption { "joinLRMonoPairs", false, s.joinLRMonoPairs, &P::joinLRMonoPairs },
        SwitchOption { "stripSilentStereoSide", false, s.stripSilentStereoSide, &P::stripSilentStereoSide },
    } };
}

void MainComponent::loadSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "trimwell";
    options.filenameSuffix = "settings";
    options.folderName = "Tamvox";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

    // The options name the macOS place; here the file lives in the program's settings folder.
    settingsFile = std::make_unique<juce::PropertiesFile> (Tamvox::ui::settingsFileNamed ("trimwell"), options);

    settingsLoading = true;
    for (auto& option : optionTable())
        settingsOption::load (option, *settingsFile);

    updateNormaliseCaption();
    updateNormaliseControls();
    settingsLoading = false;
    updateSkipOptionEnablement();
}

void MainComponent::saveSettings()
{
    if (settingsLoading || settingsFile == nullptr)
        return;

    auto& file = *settingsFile;
    // Every value is written through at once, so the folder must be there before the first.
    file.getFile().getParentDirectory().createDirectory();

    const auto options = optionTable();
    juce::StringArray keys;
    for (auto& option : options)
    {
        settingsOption::save (option, file);
        keys.add (settingsOption::keyOf (option));
    }

    // A file read from elsewhere may hold its keys in another order or keys of no option: the
    // file is written with the 18 keys in their order and nothing else.
    auto& stored = file.getAllProperties();
    if (stored.getAllKeys() != keys)
    {
        juce::StringPairArray ordered;
        for (auto& key : keys)
            ordered.set (key, stored[key]);
        stored = ordered;
    }

    file.save();
}

//==============================================================================
void MainComponent::onSettingsChanged()
{
    if (settingsLoading)
        return;

    ++settingsRevision;
    preflightStale = true;
    startBlocked = false;

    if (folderScanThread != nullptr)
    {
        // A preflight that START launched will not go on to process with the old options.
        startPending = false;
        return;
    }

    if (scanThread != nullptr)
        return;

    // START is enabled again, the block being lifted; with files to process, the status says how.
    if (targetFolder.isDirectory() && ! preflightFiles.empty())
        showRunScreen (RunScreen::settingsChanged);
    else
        showRunScreen (runScreen, runScreenText);
}

void MainComponent::updateSkipOptionEnablement()
{
    const bool enabled = controlsEnabled && advancedOverlay.detectDupEmpty.getToggleState();
    for (juce::Component* c : { (juce::Component*) &optionToggles[skipRow], (juce::Component*) &optionCaptions[skipRow] })
    {
        c->setEnabled (enabled);
        c->setAlpha (enabled ? 1.0f : dimmedAlpha);
    }
}

void MainComponent::updateNormaliseControls()
{
    normaliseTargetSlider.setEnabled (controlsEnabled);
    if (! controlsEnabled)
        normaliseTargetSlider.setAlpha (lockedAlpha);
    else
        normaliseTargetSlider.setAlpha (optionToggles[normaliseRow].getToggleState() ? 1.0f : dimmedAlpha);
    normaliseTargetSlider.repaint();
}

void MainComponent::updateNormaliseCaption()
{
    auto text = optionToggles[normaliseRow].getToggleState()
                    ? "Normalise to " + juce::String (normaliseTargetSlider.getValue(), 1) + " dBFS"
                    : juce::String ("Normalise to...");
    optionCaptions[normaliseRow].setText (text, juce::dontSendNotification);
}

//==============================================================================
ProcessingSettings MainComponent::gatherSettings() const
{
    ProcessingSettings p;
    // The table binds the controls for loading as well; the snapshot only reads them.
    for (auto& option : const_cast<MainComponent*> (this)->optionTable())
        settingsOption::take (option, p);

    // Skipping needs duplicate detection; the switch keeps its own state for when it comes back.
    p.skipEmptyAndDup = p.skipEmptyAndDup && p.detectDupEmpty;
    return p;
}
