// Layout of the main window: fixed design positions and the stacking order of the overlays.

#include "mainwindow/MainComponent.h"

//==============================================================================
void MainComponent::resized()
{
    headerAreaButton.setBounds (design::headerArea);
    dropZone.setBounds (design::dropZone);

    statusPanelBounds = design::statusPanel;
    statusLabel.setBounds (design::statusLabel);

    terminalPanelBounds = design::terminalPanel;
    terminal.setBounds (design::terminal);

    saveLogButton.setBounds (design::saveLogButton);

    progressLogo.setBounds (design::progressLogo);
    startStopButton.setBounds (design::startStopButton);
    showFolderButton.setBounds (design::showFolderButton);
    normaliseTargetSlider.setBounds (design::normaliseSlider);

    for (size_t i = 0; i < optionToggles.size(); ++i)
    {
        optionToggles[i].setBounds (design::optionToggle ((int) i));
        optionCaptions[i].setBounds (design::optionCaption ((int) i));
    }

    sampleRateBox.setBounds (design::sampleRateBox);
    sampleRateLabel.setBounds (design::sampleRateLabel);
    bitDepthBox.setBounds (design::bitDepthBox);
    bitDepthLabel.setBounds (design::bitDepthLabel);

    advancedOverlay.setBounds (getLocalBounds());
    advancedOverlay.toFront (false);

    startupSplash.setBounds (getLocalBounds());
    clickFlashOverlay.setBounds (getLocalBounds());

    layoutOverlays();
}

void MainComponent::layoutOverlays()
{
    // SAVE LOG lies over the terminal view's top right corner and must stay above it.
    saveLogButton.toFront (false);

    if (advancedOverlay.isVisible())
        advancedOverlay.toFront (false);

    if (startupSplash.isVisible())
    {
        startupSplash.setBounds (getLocalBounds());
        startupSplash.toFront (false);
    }

    // The top dialog covers everything but the click flash and keeps the keyboard.
    if (auto* host = getTopDialogHost())
    {
        host->setBounds (getLocalBounds());
        host->toFront (true);
    }

    // The click flash is always the topmost layer.
    clickFlashOverlay.setBounds (getLocalBounds());
    clickFlashOverlay.toFront (false);
}
