// Main-panel option controls: sample rate, bit depth, the four option switches and the normalise target.

#include "mainwindow/MainComponent.h"

#include "mainwindow/OptionItems.h"
#include "uikit/ComponentNames.h"
#include "uikit/EmbeddedFonts.h"

using namespace Tamvox::ui;

//==============================================================================
void MainComponent::buildOptionControls()
{
    // Headings ignore mouse clicks for themselves and their children, so clicks on a heading's
    // area reach whatever lies beneath it.
    auto buildHeading = [this] (juce::Label& heading, const char* text)
    {
        heading.setText (text, juce::dontSendNotification);
        heading.setFont (montserratMedium (18.0f));
        heading.setJustificationType (juce::Justification::centredLeft);
        heading.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (heading);
    };

    buildHeading (sampleRateLabel, "SAMPLE RATE");
    optionItems::fillSampleRateBox (sampleRateBox);
    sampleRateBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (sampleRateBox);

    buildHeading (bitDepthLabel, "BIT DEPTH");
    optionItems::fillBitDepthBox (bitDepthBox);
    bitDepthBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (bitDepthBox);

    // Pairs a row index with its caption and its starting toggle state; only the skip row starts
    // switched on.
    struct Row
    {
        OptionRow row;
        const char* caption;
        bool initial;
    };
    // The normalise caption's text follows the normalise state and is set with it below.
    const Row rows[] = {
        { prefixRow, "Add sequential number prefix", false },
        { skipRow, "Skip empty files and duplicates", true },
        { sameFolderRow, "Mono & stereo files in the same folder", false },
        { normaliseRow, "", false },
    };
    for (auto& r : rows)
    {
        // Toggles and captions share one index, the row value, so each caption is configured
        // against the toggle of the same row.
        auto& toggle = optionToggles[(size_t) r.row];
        // No notification is sent, so no onClick handler runs during construction; the final
        // updates at the end bring the normalise caption in line instead.
        toggle.setToggleState (r.initial, juce::dontSendNotification);
        addAndMakeVisible (toggle);
        hoverCaption::configure (optionCaptions[(size_t) r.row], toggle, r.caption);
        addAndMakeVisible (optionCaptions[(size_t) r.row]);
    }

    normaliseTargetSlider.setName (names::normaliseTargetSlider);
    normaliseTargetSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    normaliseTargetSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    normaliseTargetSlider.setRange (optionItems::normaliseMinDb, optionItems::normaliseMaxDb, optionItems::normaliseStepDb);
    // Announced asynchronously on purpose: its handler runs once when the message loop starts.
    normaliseTargetSlider.setValue (optionItems::normaliseDefaultDb);
    // JUCE applies the double-click value on Alt-click as well.
    normaliseTargetSlider.setDoubleClickReturnValue (true, optionItems::normaliseDefaultDb);
    addAndMakeVisible (normaliseTargetSlider);
    normaliseTargetSlider.configureAsWindowSlider();

    // Every option control ends in runOptionChangeChain, so each change updates enablement,
    // announces the settings and saves them in the same order.
    for (auto* box : { &sampleRateBox, &bitDepthBox })
        box->onChange = [this]
        { runOptionChangeChain(); };
    for (auto row : { prefixRow, skipRow, sameFolderRow })
        optionToggles[(size_t) row].onClick = [this]
        { runOptionChangeChain(); };
    // The normalise switch first refreshes its own controls and caption text, then joins the
    // shared chain.
    optionToggles[normaliseRow].onClick = [this]
    {
        updateNormaliseControls();
        updateNormaliseCaption();
        runOptionChangeChain();
    };
    normaliseTargetSlider.onValueChange = [this]
    {
        updateNormaliseCaption();
        runOptionChangeChain();
    };
    // Dragging the slider while normalise is off switches normalise on; see normaliseDragStarted.
    normaliseTargetSlider.onDragStart = [this]
    { normaliseDragStarted(); };

    // Brings the normalise controls and caption in line with the initial toggle and slider state,
    // which were set without notifications.
    updateNormaliseControls();
    updateNormaliseCaption();
}

void MainComponent::normaliseDragStarted()
{
    auto& normalise = optionToggles[normaliseRow];
    // Only a drag that starts with normalise off does anything here; later drags return at once.
    if (normalise.getToggleState())
        return;

    // Runs the toggle's own handler at once, before the value moves.
    normalise.setToggleState (true, juce::sendNotificationSync);
    updateNormaliseControls();
    updateNormaliseCaption();
    runOptionChangeChain();
}

// Every option handler funnels into these three calls: the skip row's enablement first, then the
// settings notification, then saving.
void MainComponent::runOptionChangeChain()
{
    updateSkipOptionEnablement();
    onSettingsChanged();
    saveSettings();
}
