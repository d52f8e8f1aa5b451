#pragma once

// The whole content of the main window: a fixed 1128 x 840 design canvas on which every control
// sits at a fixed position. It owns the controls, the overlays, the look-and-feel and the workers,
// and keeps the run state. Its member functions are spread over one file per concern
// (MainComponent*.cpp); the sections below follow the same concerns. Message thread only, unless
// a member says otherwise.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/DesignLayout.h"
#include "mainwindow/ProgressLogoComponent.h"
#include "mainwindow/StartupSplashComponent.h"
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
    /** The two workers. They live in the pipeline so that they run, and are tested, without a
        window; the window reaches them by these names.
    */
    using FolderScanThread = ::FolderScanThread;
    using ScanThread = ::ScanThread;

    /** The start-up splash and the progress logo: their own classes, named as the window's parts. */
    using StartupSplashComponent = ::StartupSplashComponent;
    using ProgressLogoComponent = ::ProgressLogoComponent;

    /** The design canvas size. */
    static constexpr int designWidth = design::canvasWidth, designHeight = design::canvasHeight;

    //==============================================================================
    // Construction, destruction and paint (MainComponent.cpp)

    /** Builds every control, installs the look-and-feel and sizes itself to 1128 x 840. */
    MainComponent();
    /** Stops everything, saves the options and uninstalls the look-and-feel. */
    ~MainComponent() override;

    /** Background picture and the two panels. */
    void paint (juce::Graphics&) override;

    //==============================================================================
    // Layout (MainComponentLayout.cpp)

    /** Places every control at its design position; only the whole-canvas layers follow the size. */
    void resized() override;
    /** Brings SAVE LOG and the overlays back into their stacking order. */
    void layoutOverlays();

    //==============================================================================
    // Options: store, snapshot and change chain (MainComponentSettings.cpp)

    //==============================================================================
    // Main-panel option controls (MainComponentOptions.cpp)

    //==============================================================================
    // Advanced settings overlay (MainComponentAdvanced.cpp)

    //==============================================================================
    // Run control: folder choice, START/STOP, SHOW FOLDER, workers (MainComponentRun.cpp)

    //==============================================================================
    // Worker-callback handlers and completion (MainComponentCallbacks.cpp)

    //==============================================================================
    // Embedded dialog stack (MainComponentDialogs.cpp)

    //==============================================================================
    // Hover, click flash and fade (MainComponentAnimation.cpp)

    //==============================================================================
    // Start-up sequence and splash (MainComponentStartup.cpp)

    /** Starts the splash (fade in, hold, fade out) and sets the start-up lock; the constructor's
        last step. Message thread only.
    */
    void startStartupSequence();
    /** The splash's end: clears the start-up lock, telling onStartupLockChanged once, and restores
        the stacking order. Message thread only.
    */
    void finishStartupSequence();

    //==============================================================================
    // Saving the log view (MainComponentSaveLog.cpp)

    //==============================================================================
    // Read and written directly by the window and the dialog kit, on the message thread.

    /** Number of embedded dialogs open; the menu commands do nothing while it is above 0. */
    std::atomic<int> openDialogCount { 0 };
    /** True while the start-up sequence runs. */
    bool startupLocked = true;
    /** Told every change of startupLocked. */
    std::function<void (bool)> onStartupLockChanged;

private:
    //==============================================================================
    // Members, in declaration order (destroyed in reverse). Each group is marked with the concern
    // that owns it; keep new members inside their group.

    /** The last preflight forbids processing. */
    bool startBlocked = false;
    std::unique_ptr<TamLookAndFeel> lookAndFeel;

    juce::TextButton startStopButton, headerAreaButton, showFolderButton, saveLogButton;

    // -- advanced label/slider pairs and the overlay (advanced settings)

    // -- main-panel option controls (options)
    juce::Label sampleRateLabel, bitDepthLabel;
    juce::ComboBox sampleRateBox, bitDepthBox;
    std::array<juce::ToggleButton, 4> optionToggles;
    std::array<juce::Label, 4> optionCaptions;
    juce::Slider normaliseTargetSlider;

    // -- progress logo
    /** Progress fraction 0..1 of the running process. */
    double progress = 0.0;
    juce::Image wordmarkImage, wordmarkAccentImage;
    ProgressLogoComponent progressLogo { &progress };

    juce::Label statusLabel;
    juce::Rectangle<int> statusPanelBounds, terminalPanelBounds;

    // -- drop zone and terminal view

    juce::Image mainBackgroundImage, splashImage;

    // -- run state (run control)

    // -- option store (settings)

    // -- choosers, retired workers, current workers, shutdown flag, run token (run control)

    // -- embedded dialog stack (dialogs)

    // -- start-up splash (start-up)
    StartupSplashComponent startupSplash;

    // -- click flash, hover animator, SAVE LOG fade (animation)

    // -- SAVE LOG reveal (save log)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
