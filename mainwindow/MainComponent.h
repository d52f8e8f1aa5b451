#pragma once

// The whole content of the main window: a fixed 1128 x 840 design canvas on which every control
// sits at a fixed position. It owns the controls, the overlays, the look-and-feel and the workers,
// and keeps the run state. Its member functions are spread over one file per concern
// (MainComponent*.cpp); the sections below follow the same concerns. Message thread only, unless
// a member says otherwise.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/AdvancedOverlayComponent.h"
#include "mainwindow/AlphaFadeInAnimator.h"
#include "mainwindow/ClickFlashOverlay.h"
#include "mainwindow/DesignLayout.h"
#include "mainwindow/DropZoneComponent.h"
#include "mainwindow/FramePacer.h"
#include "mainwindow/HoverAnimator.h"
#include "mainwindow/HoverToggleLabel.h"
#include "mainwindow/OptionTable.h"
#include "mainwindow/ProcessingSettings.h"
#include "mainwindow/ProgressLogoComponent.h"
#include "mainwindow/RetiredWorkers.h"
#include "mainwindow/RichTerminal.h"
#include "mainwindow/StartupSplashComponent.h"
#include "mainwindow/TamFineSlider.h"
#include "mainwindow/WorkerMailbox.h"
#include "pipeline/FolderScanThread.h"
#include "pipeline/ScanThread.h"
#include "uikit/DialogStack.h"
#include "uikit/EmbeddedDialogHost.h"
#include "uikit/Factory.h"
#include "uikit/LiteralFileChooser.h"
#include "uikit/MessageThreadGate.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TamLookAndFeel;

class MainComponent : public juce::Component,
                      public TamDialog::DialogOwner
{
public:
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
    /** The background picture, scaled to the whole canvas, from a copy resampled once per pixel
        scale. Message thread only.
    */
    void paintBackgroundPicture (juce::Graphics&);

    //==============================================================================
    // Layout (MainComponentLayout.cpp)

    /** Places every control at its design position; only the whole-canvas layers follow the size. */
    void resized() override;
    /** Brings SAVE LOG and the overlays back into their stacking order. */
    void layoutOverlays();

    //==============================================================================
    // Options: store, snapshot and change chain (MainComponentSettings.cpp)

    /** Writes the 18 options to the options file; does nothing while loading or without a file.
        A file that cannot be written is not reported: the next change writes again.
    */
    void saveSettings();
    /** After a user change: marks the last preflight stale and updates START and the status line.
        Does nothing while loading.
    */
    void onSettingsChanged();
    /** Enables and dims the normalise slider after the normalise switch and controlsEnabled. */
    void updateNormaliseControls();
    /** "Normalise to -3.0 dBFS" while normalising, else "Normalise to...". */
    void updateNormaliseCaption();
    /** The skip switch and its caption follow controlsEnabled and duplicate detection. */
    void updateSkipOptionEnablement();
    /** The snapshot of the option controls that a worker is started with. */
    ProcessingSettings gatherSettings() const;

    //==============================================================================
    // Terminal view (MainComponentTerminal.cpp)

    /** Replaces the terminal's content by this text: every line wrapped and coloured. When the
        view still shows the previous text given here, only the lines from the first that differs
        are wrapped and coloured again: a growing report costs what it adds, not its whole length.
    */
    void showPreflightText (const juce::String& text);

    //==============================================================================
    // Main-panel option controls (MainComponentOptions.cpp)

    /** Builds the sample-rate and bit-depth boxes with their headings, the four option toggles
        with their captions and the normalise slider, and sets their handlers. Constructor only.
    */
    void buildOptionControls();
    /** A drag starting on the normalise slider switches normalisation on first. Message thread only. */
    void normaliseDragStarted();
    /** The change chain every option handler runs: updateSkipOptionEnablement, onSettingsChanged,
        saveSettings, in this order. Message thread only.
    */
    void runOptionChangeChain();

    //==============================================================================
    // Advanced settings overlay (MainComponentAdvanced.cpp)

    /** Shows the advanced settings when hidden (in front, with keyboard focus, laid out again),
        hides them when shown. The header-area button and the "Settings..." command call it.
        Message thread only.
    */
    void toggleAdvancedOverlay();
    /** Hides the advanced settings (CLOSE, or a click outside the panel). Message thread only. */
    void closeAdvancedOverlay();
    /** Gives the four advanced sliders their names, ranges and defaults, sets the overlay's
        handlers and adds it hidden. Constructor only.
    */
    void buildAdvancedControls();

    //==============================================================================
    // Run control: folder choice, START/STOP, SHOW FOLDER, workers (MainComponentRun.cpp)
    // Message thread only.

    /** START/STOP: stops a running worker, opens the chooser when no folder is set, processes a
        fresh preflight's files, or else runs a preflight that processing follows.
    */
    void onStartStopClicked();
    /** SHOW FOLDER: shows the last run's output folder in the file manager, when it still exists;
        when no file manager can be started, a dialog gives the folder's path instead.
    */
    void onShowFolderClicked();
    /** Opens the folder chooser "Choose project root"; a chosen folder becomes the target. */
    void chooseFolder();
    /** Makes an existing directory the target folder: stops whatever runs, clears the view and
        starts its preflight. Anything else is ignored.
    */
    void setTargetFolder (const juce::File& folder);
    /** Starts a preflight of the target folder; nothing unless it is an existing directory. */
    void startPreflightScan();
    /** Starts processing the last preflight's files; nothing unless the target folder exists, no
        run is active, the list is not empty and START is not blocked.
    */
    void startScan();
    /** Stops the workers and shows the ready state; the preflight's files stay for the next START. */
    void stopProcessing();
    /** Stops the preflight and forgets its files; START then runs a new one. */
    void stopPreflight();
    /** Enables or disables the option controls (dimming those that show it). */
    void setControlsEnabled (bool enabled);

    /** What the window shows of the run: one value for each state of the run, and for the
        progress within the two running states. Each fixes START's caption and enabled state, the
        status line and the drop zone's look (showRunScreen).
    */
    enum class RunScreen
    {
        noFolder,
        folderChosen,
        preflightRunning,
        preflightProgress,
        ready,
        blocked,
        noFiles,
        changedDuringPreflight,
        settingsChanged,
        processing,
        processingProgress,
        completed,
        completionConfirmed,
        processingStopped,
        preflightStopped,
        outputFolderRefused,
        processingRefused
    };

    //==============================================================================
    // Worker-callback handlers and completion (MainComponentCallbacks.cpp)

    /** The completion sentence, e.g. "1 output file completed successfully from 3 source files.",
        followed, one per line, by what went wrong in the run (failed files, an output folder moved
        or deleted, a run log cut short); the sentence alone for a run without failures. Any thread.
    */
    static juce::String buildCompletionText (int outputsWritten, int sourceFiles, const RunOutcome& outcome = {});

    //==============================================================================
    // Embedded dialog stack (MainComponentDialogs.cpp). The window holds it; the kit
    // (TamDialog::Factory, presentDialogHost, dismissDialogHost) maintains it. Message thread only.

    /** The stack of the dialogs open over the window. */
    TamDialog::DialogStack& getDialogStack() noexcept override;
    /** The number of dialog hosts on the stack. */
    int getNumDialogHosts() const noexcept;
    /** The host at this place of the stack (0 = oldest), or nullptr. */
    TamDialog::EmbeddedDialogHost* getDialogHost (int index) const noexcept;
    /** The top dialog host, or nullptr when no dialog is open. */
    juce::Component* getTopDialogHost() const noexcept;
    /** The dialog contents that the kit still owns, shown or waiting to be deleted. */
    int getNumDialogContents() const noexcept;

    //==============================================================================
    // Hover, click flash and fade (MainComponentAnimation.cpp)

    /** Hover in and out for the control that reacts to an event on any child. Message thread only. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    /** A press on any child: the normalise slider switches normalisation on (Alt resets its
        target), the control that reacts flashes and lights up. Message thread only.
    */
    void mouseDown (const juce::MouseEvent&) override;
    /** The control that hovers and flashes for an event on component, or null. Message thread only. */
    juce::Component* findHoverTarget (juce::Component* component) const;
    /** Adds the click-flash layer over the whole window. Constructor only. */
    void buildClickFlashLayer();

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

    /** SAVE LOG's action: takes the terminal view's text as it is now and opens the save chooser
        "Save log" on a proposed name; nothing happens when the view holds only white space.
        Message thread only.
    */
    void saveTerminalLogAsTxt();
    /** Shows SAVE LOG once, fading it in; later calls do nothing. Message thread only. */
    void revealSaveLogButton();

    //==============================================================================
    // Read and written directly by the window, on the message thread.

    /** True while the start-up sequence runs. */
    bool startupLocked = true;
    /** Told every change of startupLocked. */
    std::function<void (bool)> onStartupLockChanged;

private:
    // Tests read and set the option store and the run state through this.
    friend struct MainComponentTestAccess;

    /** A step of construction: opens the options file and loads the options into the controls
        without notification, so loading counts as no change.
    */
    void loadSettings();

    /** The 18 options in the order they are loaded and written, each bound to its control and
        its field of the snapshot. Message thread only.
    */
    using OptionTable = std::array<SettingsOption, 18>;
    OptionTable optionTable();

    //==============================================================================
    // Members, in declaration order (destroyed in reverse). Each group is marked with the concern
    // that owns it; keep new members inside their group.

    /** The last preflight forbids processing. */
    bool startBlocked = false;
    std::unique_ptr<TamLookAndFeel> lookAndFeel;

    juce::TextButton startStopButton, headerAreaButton, showFolderButton, saveLogButton;

    // -- advanced label/slider pairs and the overlay (advanced settings)
    // Declared before the overlay, which holds references to them.
    juce::Label advancedCorrLabel;
    TamFineSlider advancedCorrSlider;
    juce::Label advancedSideMidLabel;
    TamFineSlider advancedSideMidSlider;
    juce::Label advancedChunkLabel;
    TamFineSlider advancedChunkSlider;
    juce::Label advancedPannedMonoLabel;
    TamFineSlider advancedPannedMonoSlider;
    AdvancedOverlayComponent advancedOverlay { advancedCorrLabel, advancedCorrSlider, advancedSideMidLabel, advancedSideMidSlider,
                                               advancedChunkLabel, advancedChunkSlider, advancedPannedMonoLabel, advancedPannedMonoSlider,
                                               [this]
                                               { closeAdvancedOverlay(); } };

    // -- main-panel option controls (options)
    juce::Label sampleRateLabel, bitDepthLabel;
    juce::ComboBox sampleRateBox, bitDepthBox;
    /** The option rows, top to bottom. */
    enum OptionRow
    {
        prefixRow = 0,
        skipRow,
        sameFolderRow,
        normaliseRow
    };
    std::array<juce::ToggleButton, 4> optionToggles;
    std::array<HoverToggleLabel, 4> optionCaptions;
    TamFineSlider normaliseTargetSlider;

    // -- progress logo
    /** Progress fraction 0..1 of the running process. */
    double progress = 0.0;
    juce::Image wordmarkImage, wordmarkAccentImage;
    ProgressLogoComponent progressLogo { &progress };

    juce::Label statusLabel;
    juce::Rectangle<int> statusPanelBounds, terminalPanelBounds;

    // -- drop zone and terminal view
    DropZoneComponent dropZone;
    RichTerminal terminal;
    /** The text lines of the last showPreflightText, where each one's display lines begin in the
        view, and the view's change count right after it. Message thread only.
    */
    juce::StringArray shownTextLines;
    std::vector<size_t> shownTextStarts;
    juce::uint64 shownTextChange = 0;

    juce::Image mainBackgroundImage, splashImage;
    /** The background picture on the background colour, resampled to the canvas at the pixel
        scale of the last paint; made again when that scale changes. Message thread only.
    */
    juce::Image scaledBackground;

    // -- run state (run control); message thread only
    /** The folder that preflight and processing work on. */
    juce::File targetFolder;
    /** The last run's output root folder and run-log file; empty when there is none. */
    juce::File outputRoot, logFile;
    /** How SHOW FOLDER's xdg-open, reaped on a thread of its own, reports a failure to show the
        folder; closed by beginShutdown, so nothing reaches a closing window or application.
    */
    std::shared_ptr<MessageThreadGate> showFolderFailures = std::make_shared<MessageThreadGate>();
    /** The last finished preflight's files, in its order. */
    std::vector<juce::File> preflightFiles;
    /** The last preflight no longer matches the target folder or the options. */
    bool preflightStale = true;
    /** The running preflight was started by START and is to be followed by processing. */
    bool startPending = false;
    /** Stored by setControlsEnabled. */
    bool controlsEnabled = true;

    /** The state shown now, and the status text given with it (progress, completion). */
    RunScreen runScreen = RunScreen::noFolder;
    juce::String runScreenText;

    // -- option store (settings)
    /** Counts option changes; a preflight compares it at its end with its value at its start. */
    int settingsRevision = 0;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    /** True only while the constructor loads the options. */
    bool settingsLoading = false;

    // -- choosers, retired workers, current workers, shutdown flag, run token (run control);
    //    message thread only
    /** The chooser of the last chooseFolder, kept alive while it is open. Our own chooser, not
        juce::FileChooser: JUCE's browser reads a listed or typed "~name" as a home folder.
    */
    std::unique_ptr<LiteralFileChooser> folderChooser;
    /** The save chooser of the last SAVE LOG click, kept alive while it is open. */
    std::unique_ptr<LiteralFileChooser> logChooser;
    RetiredWorkers retiredWorkers;
    /** The current workers; at most one of the two exists. */
    std::unique_ptr<FolderScanThread> folderScanThread;
    std::unique_ptr<ScanThread> scanThread;
    /** Set first by the destructor; worker messages are dropped from then on. */
    bool shuttingDown = false;
    /** Incremented at every start and stop of a worker; messages carrying another value are dropped. */
    int runToken = 0;
    /** Where the current worker's messages gather (shared with its callbacks); null when no
        worker of the current token exists. Message thread only.
    */
    std::shared_ptr<WorkerMailbox> workerMailbox;
    /** Comes back once a frame for the current worker's messages while they keep coming. */
    FramePacer workerPacer { [this]
                             { return deliverWorkerMessages(); } };

    // -- embedded dialog stack (dialogs)
    /** Destroys every open dialog, the newest first, without reporting results; the destructor's
        step. Message thread only.
    */
    void destroyOpenDialogs();

    /** The open dialog hosts, the top one and the contents they show. Message thread only. */
    TamDialog::DialogStack dialogStack { *this, [this]
                                         { layoutOverlays(); } };

public:
    /** Number of embedded dialogs open (the stack's count); the menu commands do nothing while it
        is above 0.
    */
    std::atomic<int>& openDialogCount = dialogStack.openDialogCount;

private:
    // -- start-up splash (start-up)
    StartupSplashComponent startupSplash;

    // -- click flash, hover animator, SAVE LOG fade (animation)
    ClickFlashOverlay clickFlashOverlay;
    HoverAnimator hoverAnimator;
    /** Fades SAVE LOG in when it is first revealed. */
    AlphaFadeInAnimator saveLogFadeIn;

    // -- SAVE LOG reveal (save log)
    /** SAVE LOG has been revealed. Message thread only. */
    bool saveLogButtonRevealed = false;

    /** The save chooser's answer: nothing when it was cancelled; otherwise saves the text taken at
        the click under the chosen name. Message thread only.
    */
    void writeSavedLog (const LiteralFileChooser& chooser, const juce::String& text);
    /** Saves text as the chosen file (".txt" appended to a name without extension), asking first
        when that appended name would replace an existing file. Message thread only.
    */
    void saveLogAs (const juce::File& chosen, const juce::String& text);
    /** Writes the file and tells the user whether it worked. Message thread only. */
    void writeLogAndReport (const juce::File& target, const juce::String& text);

    //==============================================================================
    // Run control, private part (MainComponentRun.cpp). Message thread only.

    /** The chooser's completion: an existing directory becomes the target; a cancel changes nothing. */
    void onFolderChosen (const LiteralFileChooser& chooser);
    /** The drop zone's callbacks: a dropped folder becomes the target; a click opens the chooser. */
    void onFolderDropped (const juce::File& folder);
    void onDropZoneClicked();
    /** Connects START/STOP and SHOW FOLDER to their handlers (construction). */
    void attachRunControls();
    /** First steps of the destructor: marks the window closing, invalidates pending worker
        messages and closes the folder chooser.
    */
    void beginShutdown();
    /** Stops and deletes both workers and every retired one, each waited for without a time-out
        (destructor, after the options are saved).
    */
    void stopWorkersForShutdown();
    /** Sets the worker's cancel flag and exit request and hands it to retiredWorkers without
        waiting; the member becomes null. Nothing when it is null.
    */
    template <typename Worker>
    void cancelAndRetire (std::unique_ptr<Worker>& worker);

    //==============================================================================
    // Worker-callback handlers, private part (MainComponentCallbacks.cpp).

    /** Called on a worker thread: posts the handler to the message thread, where it runs only while
        the window exists, is not closing and runToken still equals token.
    */
    static void postWorkerCallback (juce::Component::SafePointer<MainComponent> owner, int token,
                                    std::function<void (MainComponent&)> handler);
    /** A fresh mailbox for a worker started now under the current runToken; it becomes
        workerMailbox. Its first message after a quiet spell posts one delivery through
        postWorkerCallback. Message thread only.
    */
    std::shared_ptr<WorkerMailbox> openWorkerMailbox();
    /** Forgets the current worker's mailbox: nothing more of it reaches the window. Message thread only. */
    void closeWorkerMailbox();
    /** Shows everything the current worker's mailbox holds: the latest progress and report, then
        its lines and messages in order, each run of lines appended at once. Returns whether
        there was anything; while there is, workerPacer comes back a frame later. A message that
        stops or replaces the worker ends the delivery. Message thread only.
    */
    bool deliverWorkerMessages();

    // The handlers, message thread only, each reached through deliverWorkerMessages.
    void handlePreflightProgress (int done, int total);
    void handlePreflightReport (const juce::String& text);
    /** revision is settingsRevision as it was when the preflight started. */
    void onPreflightFinished (std::vector<juce::File> files, bool blocked, int revision);
    /** Log lines of the run, each wrapped and coloured, with one append to the view. */
    void handleScanLogLines (const juce::StringArray& lines);
    void handleScanProgress (int done, int total, const juce::String& fileName);
    void handleOutputReady (const juce::File& folder, const juce::File& runLogFile);
    void handleScanFinished (const juce::File& folder, const juce::File& runLogFile, int outputsWritten, int sourceFiles,
                             const RunOutcome& outcome);
    void handleScanError (ScanThread::ErrorKind kind, const juce::String& message);

    /** The look of a window with no run going on: SHOW FOLDER disabled, progress 0, and the screen
        of this state ("Files ready ..." by default). Message thread only.
    */
    void showReadyState (RunScreen screen = RunScreen::ready);
    /** The end of a completed run: status, buttons, full progress, alert sound and dialog, each
        telling what went wrong in it, if anything.
    */
    void showCompletionAlert (int outputsWritten, int sourceFiles, const RunOutcome& outcome = {});
    /** The completion dialog's result: "OK" (1) turns the drop zone to its "new target" prompt.
        The dialog calls it only while its run is still the current one.
    */
    void resetDropZoneAfterCompletion (int result);
    /** Sets progress and repaints the progress display. Message thread only. */
    void setProgressValue (double value);
    /** Shows this state of the run: START's caption and enabled state, the status line (givenText
        for the progress and completion states) and the drop zone's look, each as the state says.
        The one writer of these four. Message thread only.
    */
    void showRunScreen (RunScreen screen, const juce::String& givenText = {});

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
