// Advanced settings overlay: its four sliders, showing and hiding it.

#include "mainwindow/MainComponent.h"

#include "uikit/ControlStyle.h"

using namespace Tamvox::ui;

//==============================================================================
void MainComponent::buildAdvancedControls()
{
    // Pair ties each overlay slider index to the label and slider members it sets up, so the four
    // sliders share one set-up loop.
    struct Pair
    {
        AdvancedOverlayComponent::SliderIndex which;
        juce::Label& label;
        TamFineSlider& slider;
    };
    const Pair pairs[] = {
        { AdvancedOverlayComponent::correlation, advancedCorrLabel, advancedCorrSlider },
        { AdvancedOverlayComponent::sideMid, advancedSideMidLabel, advancedSideMidSlider },
        { AdvancedOverlayComponent::chunk, advancedChunkLabel, advancedChunkSlider },
        { AdvancedOverlayComponent::pan, advancedPannedMonoLabel, advancedPannedMonoSlider },
    };
    for (auto& p : pairs)
    {
        AdvancedOverlayComponent::configureSlider (p.which, p.label, p.slider);
        p.slider.configureAsWindowSlider();
        // Each slider change, like an overlay option change below, goes through
        // runOptionChangeChain.
        p.slider.onValueChange = [this]
        { runOptionChangeChain(); };
    }
    advancedOverlay.onOptionChanged = [this]
    { runOptionChangeChain(); };
    // The invisible button over the logo darkens under the mouse and never flashes.
    setButtonStyle (headerAreaButton, ButtonStyle::headerWash);
    setFlashes (headerAreaButton, false);
    headerAreaButton.onClick = [this]
    { toggleAdvancedOverlay(); };

    // The overlay is added as a child once here and stays hidden until toggleAdvancedOverlay shows
    // it.
    addAndMakeVisible (advancedOverlay);
    advancedOverlay.setVisible (false);
}

void MainComponent::toggleAdvancedOverlay()
{
    if (advancedOverlay.isVisible())
    {
        advancedOverlay.setVisible (false);
    }
    else
    {
        advancedOverlay.setVisible (true);
        // Brought to the front so it draws above its siblings; resized() then re-runs the window's
        // layout with the overlay visible.
        advancedOverlay.toFront (true);
        resized();
    }
    // Repainted in both branches so the area under the overlay redraws.
    repaint();
}

void MainComponent::closeAdvancedOverlay()
{
    // Unlike the toggle, this hides the overlay whatever its state; on a hidden overlay it only
    // repaints.
    advancedOverlay.setVisible (false);
    repaint();
}
