// PENDING-MERGE: stand-ins for the option store's change chain.

#include "mainwindow/MainComponent.h"

void MainComponent::updateSkipOptionEnablement() {}
void MainComponent::onSettingsChanged() {}
void MainComponent::saveSettings() {}
void MainComponent::updateNormaliseControls() {}
// When normalise is on, the caption shows the slider value with one decimal, so a value of -1
// reads "Normalise to -1.0 dBFS"; when it is off, the caption reads "Normalise to...".
void MainComponent::updateNormaliseCaption()
{
    optionCaptions[normaliseRow].setText (optionToggles[normaliseRow].getToggleState()
                                              ? "Normalise to " + juce::String (normaliseTargetSlider.getValue(), 1) + " dBFS"
                                              : juce::String ("Normalise to..."),
                                          juce::dontSendNotification);
}
