#pragma once

// The whole content of the main window: a fixed 1128 x 840 design canvas on which every control
// sits at a fixed position. It owns the controls and the look-and-feel, and paints the background
// picture and the two panels.

#include <juce_gui_basics/juce_gui_basics.h>

#include "pipeline/FolderScanThread.h"
#include "pipeline/ScanThread.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class TamLookAndFeel;

class MainComponent : public juce::Component
{
public:
    /** Builds every control, installs the look-and-feel and sizes itself to 1128 x 840. */
    MainComponent();
    /** Uninstalls the look-and-feel before it is destroyed. */
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    /** Places every control at its design position; only the whole-canvas layers follow the size. */
    void resized() override;

    /** Brings SAVE LOG and the overlays back into their stacking order. */
    void layoutOverlays();

    /** The two workers. They live in the pipeline so that they run, and are tested, without a
        window; the window reaches them by these names.
    */
    using FolderScanThread = ::FolderScanThread;
    using ScanThread = ::ScanThread;

    /** The design canvas size. */
    static constexpr int designWidth = 1128, designHeight = 840;

    //==============================================================================
    // Read and written directly by the window and the dialog kit, on the message thread.

    /** Number of embedded dialogs open; the menu commands do nothing while it is above 0. */
    std::atomic<int> openDialogCount{0};
    /** True while the start-up sequence runs. */
    bool startupLocked = true;
    /** Told every change of startupLocked. */
    std::function<void (bool)> onStartupLockChanged;

private:
    std::unique_ptr<TamLookAndFeel> lookAndFeel;

    juce::TextButton startStopButton, headerAreaButton, showFolderButton, saveLogButton;

    juce::Label sampleRateLabel, bitDepthLabel;
    juce::ComboBox sampleRateBox, bitDepthBox;
    std::array<juce::ToggleButton, 4> optionToggles;
    std::array<juce::Label, 4> optionCaptions;
    juce::Slider normaliseTargetSlider;

    double progress = 0.0;
    juce::Image wordmarkImage, wordmarkAccentImage;

    juce::Label statusLabel;
    juce::Rectangle<int> statusPanelBounds, terminalPanelBounds;

    juce::Image mainBackgroundImage, splashImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
