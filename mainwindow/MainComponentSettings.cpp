// The options: the options file, its loading and saving, the change chain and the snapshot.

#include "mainwindow/MainComponent.h"

#include "uikit/Palette.h"
#include "uikit/SettingsLocation.h"

#include <cmath>

namespace
{
// The keys of the options file, in the order they are loaded and written.
const char* const settingKeys[] = { "sampleRateId", "bitDepthId", "prefixSequential", "skipEmptyAndDup",
                                    "keepSameFolder", "normaliseOn", "normaliseTargetDb", "corrThreshold",
                                    "midSideTrigger", "chunkSeconds", "pannedMonoMaxDiffDb", "appendMono",
                                    "detectDupEmpty", "detectClipped", "includeSubfolders",
                                    "preserveOriginalFormat", "joinLRMonoPairs", "stripSilentStereoSide" };

// Alpha of a dimmed control (115 of 255) and of the normalise slider while controls are locked (89 of 255).
constexpr float dimmedAlpha = 115.0f / 255.0f;
constexpr float lockedAlpha = 89.0f / 255.0f;

/** A stored double; text that is not a finite number reads as 0, as an unreadable number does. */
double readDouble (juce::PropertiesFile& file, const char* key, double defaultValue)
{
    const auto value = file.getDoubleValue (key, defaultValue);
    return std::isfinite (value) ? value : 0.0;
}
}   // namespace

//==============================================================================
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
    auto& file = *settingsFile;

    settingsLoading = true;

    auto sampleRateId = file.getIntValue ("sampleRateId", sampleRateBox.getSelectedId());
    auto bitDepthId = file.getIntValue ("bitDepthId", bitDepthBox.getSelectedId());
    sampleRateId = sampleRateId > 6 ? 6 : sampleRateId;
    sampleRateId = sampleRateId < 2 ? 1 : sampleRateId;
    bitDepthId = bitDepthId > 4 ? 4 : bitDepthId;
    bitDepthId = bitDepthId < 2 ? 1 : bitDepthId;
    sampleRateBox.setSelectedId (sampleRateId, juce::dontSendNotification);
    bitDepthBox.setSelectedId (bitDepthId, juce::dontSendNotification);

    const char* const rowKeys[] = { "prefixSequential", "skipEmptyAndDup", "keepSameFolder" };
    for (int row : { prefixRow, skipRow, sameFolderRow })
    {
        auto& toggle = optionToggles[(size_t) row];
        toggle.setToggleState (file.getBoolValue (rowKeys[row], toggle.getToggleState()), juce::dontSendNotification);
    }

    optionToggles[normaliseRow].setToggleState (file.getBoolValue ("normaliseOn", false), juce::dontSendNotification);
    normaliseTargetSlider.setValue (juce::jlimit (-24.0, 0.0, readDouble (file, "normaliseTargetDb", normaliseTargetSlider.getValue())),
                                    juce::dontSendNotification);

    updateNormaliseCaption();
    updateNormaliseControls();

    // The sliders limit the values to their ranges and snap them to their steps.
    advancedCorrSlider.setValue (readDouble (file, "corrThreshold", advancedCorrSlider.getValue()), juce::dontSendNotification);
    advancedSideMidSlider.setValue (readDouble (file, "midSideTrigger", advancedSideMidSlider.getValue()), juce::dontSendNotification);
    advancedChunkSlider.setValue (readDouble (file, "chunkSeconds", advancedChunkSlider.getValue()), juce::dontSendNotification);
    advancedPannedMonoSlider.setValue (juce::jlimit (0.0, 24.0, readDouble (file, "pannedMonoMaxDiffDb", 0.0)), juce::dontSendNotification);

    auto& s = advancedOverlay;
    s.appendMono.setToggleState (file.getBoolValue ("appendMono", s.appendMono.getToggleState()), juce::dontSendNotification);
    s.detectDupEmpty.setToggleState (file.getBoolValue ("detectDupEmpty", s.detectDupEmpty.getToggleState()), juce::dontSendNotification);
    s.detectClipped.setToggleState (file.getBoolValue ("detectClipped", s.detectClipped.getToggleState()), juce::dontSendNotification);
    s.includeSubfolders.setToggleState (file.getBoolValue ("includeSubfolders", true), juce::dontSendNotification);
    s.preserveOriginalFormat.setToggleState (file.getBoolValue ("preserveOriginalFormat", true), juce::dontSendNotification);
    s.joinLRMonoPairs.setToggleState (file.getBoolValue ("joinLRMonoPairs", false), juce::dontSendNotification);
    s.stripSilentStereoSide.setToggleState (file.getBoolValue ("stripSilentStereoSide", false), juce::dontSendNotification);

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

    const auto& s = advancedOverlay;
    file.setValue ("sampleRateId", sampleRateBox.getSelectedId());
    file.setValue ("bitDepthId", bitDepthBox.getSelectedId());
    file.setValue ("prefixSequential", optionToggles[prefixRow].getToggleState());
    // Written from the switch itself even while it is disabled, so it comes back as it was.
    file.setValue ("skipEmptyAndDup", optionToggles[skipRow].getToggleState());
    file.setValue ("keepSameFolder", optionToggles[sameFolderRow].getToggleState());
    file.setValue ("normaliseOn", optionToggles[normaliseRow].getToggleState());
    file.setValue ("normaliseTargetDb", normaliseTargetSlider.getValue());
    file.setValue ("corrThreshold", advancedCorrSlider.getValue());
    file.setValue ("midSideTrigger", advancedSideMidSlider.getValue());
    file.setValue ("chunkSeconds", advancedChunkSlider.getValue());
    file.setValue ("pannedMonoMaxDiffDb", advancedPannedMonoSlider.getValue());
    file.setValue ("appendMono", s.appendMono.getToggleState());
    file.setValue ("detectDupEmpty", s.detectDupEmpty.getToggleState());
    file.setValue ("detectClipped", s.detectClipped.getToggleState());
    file.setValue ("includeSubfolders", s.includeSubfolders.getToggleState());
    file.setValue ("preserveOriginalFormat", s.preserveOriginalFormat.getToggleState());
    file.setValue ("joinLRMonoPairs", s.joinLRMonoPairs.getToggleState());
    file.setValue ("stripSilentStereoSide", s.stripSilentStereoSide.getToggleState());

    // A file read from elsewhere may hold its keys in another order or keys of no option: the
    // file is written with the 18 keys in their order and nothing else.
    auto& stored = file.getAllProperties();
    if (stored.getAllKeys() != juce::StringArray (settingKeys, juce::numElementsInArray (settingKeys)))
    {
        juce::StringPairArray ordered;
        for (auto* key : settingKeys)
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
    const auto& s = advancedOverlay;

    p.chunkSeconds = advancedChunkSlider.getValue();
    p.corrThreshold = advancedCorrSlider.getValue();
    p.midSideTrigger = advancedSideMidSlider.getValue();
    p.pannedMonoMaxDiffDb = advancedPannedMonoSlider.getValue();

    // The displayed text carries the items' leading spaces: "     44.1k" is 44100 Hz.
    const auto rateText = sampleRateBox.getText().trim();
    if (rateText == "Preserve")
    {
        p.targetSampleRate = 0;
    }
    else
    {
        const auto v = rateText.trim().toLowerCase().replace ("k", " ").trim().getDoubleValue();
        p.targetSampleRate = (int) std::llround (v < 1000.0 ? v * 1000.0 : v);
    }

    switch (bitDepthBox.getSelectedId())
    {
        case 2:
            p.targetBitDepth = 16;
            break;
        case 3:
            p.targetBitDepth = 24;
            break;
        case 4:
            p.targetBitDepth = 32;
            break;
        default:
            p.targetBitDepth = 0;
            break;
    }

    p.preserveOriginalFormat = s.preserveOriginalFormat.getToggleState();
    p.normaliseOn = optionToggles[normaliseRow].getToggleState();
    p.detectDupEmpty = s.detectDupEmpty.getToggleState();
    p.detectClipped = s.detectClipped.getToggleState();
    p.normaliseTargetDb = normaliseTargetSlider.getValue();
    p.skipEmptyAndDup = p.detectDupEmpty && optionToggles[skipRow].getToggleState();
    p.includeSubfolders = s.includeSubfolders.getToggleState();
    p.appendMono = s.appendMono.getToggleState();
    p.prefixSequential = optionToggles[prefixRow].getToggleState();
    p.keepSameFolder = optionToggles[sameFolderRow].getToggleState();
    p.joinLRMonoPairs = s.joinLRMonoPairs.getToggleState();
    p.stripSilentStereoSide = s.stripSilentStereoSide.getToggleState();
    return p;
}
