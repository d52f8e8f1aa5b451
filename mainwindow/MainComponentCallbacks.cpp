// Worker-callback handlers: what the workers' messages change in the window, and the end of a run.

#include "mainwindow/MainComponent.h"

#include "mainwindow/TerminalText.h"
#include "uikit/Factory.h"

namespace
{
// The divisor is 1 below two files, so "1 of 1" is a full bar and "0 of 0" an empty one.
double fraction (int done, int total)
{
    return (double) done / (double) (total < 2 ? 1 : total);
}
}   // namespace

//==============================================================================
void MainComponent::postWorkerCallback (juce::Component::SafePointer<MainComponent> owner, int token,
                                        std::function<void (MainComponent&)> handler)
{
    // When the message loop has stopped the message is destroyed unread.
    juce::MessageManager::callAsync ([owner, token, handler = std::move (handler)]
                                     {
                                         auto* main = owner.getComponent();
                                         if (main == nullptr || main->shuttingDown || token != main->runToken)
                                             return;
                                         handler (*main); });
}

void MainComponent::setProgressValue (double value)
{
    progress = value;
    repaint (design::progressLogo);
}

void MainComponent::setStartStopCaption (const juce::String& caption)
{
    if (startStopButton.getButtonText() != caption)
        startStopButton.setButtonText (caption);
}

void MainComponent::setStatusText (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void MainComponent::handlePreflightProgress (int done, int total)
{
    setProgressValue (fraction (done, total));
    setStatusText ("Reading the selected folder\n");
}

void MainComponent::handlePreflightReport (const juce::String& text)
{
    showPreflightText (text);
}

void MainComponent::onPreflightFinished (std::vector<juce::File> files, bool blocked, int revision)
{
    preflightFiles = std::move (files);
    preflightStale = revision != settingsRevision;

    if (folderScanThread != nullptr)
    {
        folderScanThread->signalThreadShouldExit();
        retiredWorkers.retire (std::move (folderScanThread));
    }

    // Precedence: stale, blocked, no files, START pending, ready.
    if (preflightStale)
    {
        startPending = false;
        setControlsEnabled (true);
        showReadyState();
        setStatusText ("Settings changed during preflight. Click START to refresh and process.");
    }
    else if (startBlocked = blocked; blocked)
    {
        startPending = false;
        setControlsEnabled (true);
        showReadyState();
        startStopButton.setEnabled (false);
        setStatusText ("Cannot start: resolve the file or output-setting errors shown in preflight.");
    }
    else if (preflightFiles.empty())
    {
        startPending = false;
        setControlsEnabled (true);
        showReadyState();
        setStatusText ("No supported audio files found.");
    }
    else if (startPending)
    {
        startPending = false;
        setControlsEnabled (true);
        revealSaveLogButton();
        startScan();

        // startScan refuses only when the target folder vanished during the preflight: back to
        // the look of a window without a folder instead of STOP with nothing running.
        if (scanThread == nullptr)
        {
            startStopButton.setEnabled (true);
            setStartStopCaption ("START");
            showFolderButton.setEnabled (false);
            setProgressValue (0.0);
            dropZone.setDropZoneInitialPrompt();
            setStatusText ("Set target folder to begin.");
        }
        return;
    }
    else
    {
        showReadyState();
    }

    dropZone.setDropZoneReadyPrompt();
    revealSaveLogButton();
}

void MainComponent::showReadyState()
{
    startStopButton.setEnabled (true);
    setStartStopCaption ("START");
    showFolderButton.setEnabled (false);
    setProgressValue (0.0);
    setStatusText ("Files ready\nClick on START to start the process");
}

//==============================================================================
void MainComponent::handleScanProgress (int done, int total, const juce::String& fileName)
{
    setProgressValue (fraction (done, total));
    setStatusText ("Processing file " + juce::String (done) + " out of " + juce::String (total) + "\nName: " + fileName);
}

void MainComponent::handleScanLogLine (const juce::String& line)
{
    terminal.appendLines (wrapStyledTerminalLine (line));
}

void MainComponent::handleOutputReady (const juce::File& folder, const juce::File& runLogFile)
{
    outputRoot = folder;
    logFile = runLogFile;
}

void MainComponent::handleScanFinished (const juce::File& folder, const juce::File& runLogFile, int outputsWritten, int sourceFiles)
{
    outputRoot = folder;
    logFile = runLogFile;
    showCompletionAlert (outputsWritten, sourceFiles);

    if (scanThread != nullptr)
    {
        scanThread->signalThreadShouldExit();
        retiredWorkers.retire (std::move (scanThread));
    }
}

void MainComponent::showCompletionAlert (int outputsWritten, int sourceFiles)
{
    const auto sentence = buildCompletionText (outputsWritten, sourceFiles);
    setStatusText (sentence);
    startStopButton.setEnabled (true);
    setStartStopCaption ("START");
    showFolderButton.setEnabled (outputRoot.isDirectory());
    setProgressValue (1.0);

    juce::LookAndFeel::getDefaultLookAndFeel().playAlertSound();

    // The drop zone keeps its busy look until the dialog is confirmed.
    juce::Component::SafePointer<MainComponent> owner (this);
    TamDialog::Factory::showConfirm (this, "trimwell", sentence, "OK", {}, [owner] (int result)
                                     {
                                         if (owner != nullptr)
                                             owner->resetDropZoneAfterCompletion (result); });
}

juce::String MainComponent::buildCompletionText (int outputsWritten, int sourceFiles)
{
    const auto outputs = juce::String (outputsWritten) + (outputsWritten == 1 ? " output file" : " output files");
    const auto sources = juce::String (sourceFiles) + (sourceFiles == 1 ? " source file" : " source files");
    return outputs + " completed successfully from " + sources + ".";
}

void MainComponent::resetDropZoneAfterCompletion (int result)
{
    if (result != 1)
        return;

    // The drop zone's timer stops itself at its next tick once it is neither busy nor animating.
    dropZone.busy = false;
    dropZone.topLine.mode = DropZoneComponent::DropZoneTopLine::givenText;
    dropZone.topLine.text = "Drag & Drop a new target folder here";
    dropZone.topLine.repaint();
    dropZone.hintLabel.setText (DropZoneComponent::readyHint, juce::dontSendNotification);
}

void MainComponent::handleScanError (ScanThread::ErrorKind kind, const juce::String& message)
{
    outputRoot = juce::File();
    logFile = juce::File();

    setControlsEnabled (true);
    showReadyState();

    const bool folderProblem = kind == ScanThread::ErrorKind::outputFolder;
    setStatusText (folderProblem ? "Could not create output folder." : "Processing unsuccessful");

    // Nothing runs any more: the busy dots would say otherwise.
    dropZone.setDropZoneReadyPrompt();

    TamDialog::Factory::showConfirm (this, "trimwell",
                                     folderProblem ? message + "\n\nPlease check folder permissions, disk access, or whether the folder is locked by another app."
                                                   : message,
                                     "OK", {}, [] (int) {});

    if (scanThread != nullptr)
    {
        scanThread->signalThreadShouldExit();
        retiredWorkers.retire (std::move (scanThread));
    }
}
