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

/** Where a state's status line comes from. */
enum class StatusFrom
{
    state,      // the state's own text
    given,      // the text given with the state
    unchanged   // the status line stays as it is
};

/** What a state makes of the drop zone. */
enum class DropZoneLook
{
    unchanged,
    initialPrompt,
    readyPrompt,
    preflightBusy,
    processingBusy,
    newTargetPrompt
};

/** One state of the run on the screen. START is enabled in every state but a blocked one. */
struct RunScreenLook
{
    const char* caption;
    StatusFrom statusFrom;
    const char* status;
    DropZoneLook dropZone;
};

RunScreenLook lookOf (MainComponent::RunScreen screen)
{
    using S = MainComponent::RunScreen;
    using D = DropZoneLook;
    constexpr auto own = StatusFrom::state;

    switch (screen)
    {
        case S::noFolder: return { "START", own, "Set target folder to begin.", D::initialPrompt };
        case S::folderChosen: return { "START", own, "Reading the selected folder...\n", D::initialPrompt };
        case S::preflightRunning: return { "STOP", own, "Reading the selected folder...\n", D::preflightBusy };
        case S::preflightProgress: return { "STOP", own, "Reading the selected folder\n", D::unchanged };
        case S::ready: return { "START", own, "Files ready\nClick on START to start the process", D::readyPrompt };
        case S::blocked: return { "START", own, "Cannot start: resolve the file or output-setting errors shown in preflight.", D::readyPrompt };
        case S::noFiles: return { "START", own, "No supported audio files found.", D::readyPrompt };
        case S::changedDuringPreflight: return { "START", own, "Settings changed during preflight. Click START to refresh and process.", D::readyPrompt };
        case S::settingsChanged: return { "START", own, "Settings changed. Click START to refresh preflight and process.", D::unchanged };
        case S::processing: return { "STOP", own, "Processing...\n", D::processingBusy };
        case S::processingProgress: return { "STOP", StatusFrom::given, "", D::unchanged };
        // The drop zone keeps its busy look until the completion dialog is confirmed.
        case S::completed: return { "START", StatusFrom::given, "", D::unchanged };
        case S::completionConfirmed: return { "START", StatusFrom::unchanged, "", D::newTargetPrompt };
        case S::processingStopped: return { "START", own, "Stopped.\nFiles ready\nClick on START to start the process", D::readyPrompt };
        case S::preflightStopped: return { "START", own, "Preflight stopped. Click START to run preflight again.", D::initialPrompt };
        case S::outputFolderRefused: return { "START", own, "Could not create output folder.", D::readyPrompt };
        case S::processingRefused: return { "START", own, "Processing unsuccessful", D::readyPrompt };
    }

    jassertfalse;
    return { "START", StatusFrom::unchanged, "", D::unchanged };
}

/** The status line's form of a completion: it holds three lines, and the completion sentence
    takes two. So what went wrong goes into one short line below the sentence: one kind in a few
    words, two in fewer, three in fewest (a line of 20,000 failures must still fit); the dialog
    and the run log say it all in full.
*/
juce::String completionFailureLine (const RunOutcome& outcome)
{
    const juce::String count (outcome.errors);
    const juce::String files = count + (outcome.errors == 1 ? " file" : " files");
    const bool logFault = outcome.logIncomplete || outcome.logGone;
    const int kinds = (outcome.errors > 0 ? 1 : 0) + (outcome.outputFolderLost ? 1 : 0) + (logFault ? 1 : 0);

    if (kinds == 1)
    {
        if (outcome.errors > 0)
            return files + " could not be processed.";
        if (outcome.outputFolderLost)
            return "Output folder moved or deleted.";
        if (outcome.logGone)
            return "Run log moved or deleted.";
        if (outcome.logNotMade)
            return "The run log could not be created.";
        return "The run log is incomplete.";
    }

    // A log that is gone is the worse news of the two about it.
    juce::StringArray parts;
    if (outcome.errors > 0)
        parts.add ((kinds == 3 ? count : files) + " failed");
    if (outcome.outputFolderLost)
        parts.add ("folder moved");
    if (outcome.logGone)
        parts.add ("log gone");
    else if (outcome.logNotMade)
        parts.add ("no log");
    else if (outcome.logIncomplete)
        parts.add (kinds == 3 ? "log partial" : "log incomplete");

    const auto line = parts.joinIntoString ("; ") + ".";
    return line.substring (0, 1).toUpperCase() + line.substring (1);
}

juce::String completionStatusText (const juce::String& sentence, const RunOutcome& outcome)
{
    if (! outcome.hadFailures())
        return sentence;

    return sentence + "\n" + completionFailureLine (outcome);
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

std::shared_ptr<WorkerMailbox> MainComponent::openWorkerMailbox()
{
    closeWorkerMailbox();

    juce::Component::SafePointer<MainComponent> owner (this);
    const int token = runToken;
    workerMailbox = std::make_shared<WorkerMailbox> ([owner, token]
                                                     { postWorkerCallback (owner, token, [] (MainComponent& m)
                                                                           { m.deliverWorkerMessages(); }); });
    return workerMailbox;
}

void MainComponent::closeWorkerMailbox()
{
    workerPacer.stop();
    workerMailbox.reset();
}

bool MainComponent::deliverWorkerMessages()
{
    // Held here: a message may open the next worker's mailbox (processing after a preflight).
    const auto mailbox = workerMailbox;
    if (mailbox == nullptr || shuttingDown)
        return false;

    auto batch = mailbox->take();
    if (batch.isEmpty())
        return false;

    // More is likely on its way: come back for it a frame from now, not at every line.
    workerPacer.start();

    const int token = runToken;
    const auto stillCurrent = [this, token]
    { return runToken == token && ! shuttingDown; };

    // The latest progress and report stand for all those before them. The worker sends its last
    // message after every progress and report, so showing these first keeps the order.
    if (batch.progress != nullptr)
        batch.progress (*this);
    if (batch.report != nullptr && stillCurrent())
        batch.report (*this);

    juce::StringArray lines;
    for (auto& entry : batch.entries)
    {
        if (! stillCurrent())
            break;

        if (entry.handler == nullptr)
        {
            lines.add (entry.line);
            continue;
        }

        handleScanLogLines (lines);
        lines.clearQuick();
        entry.handler (*this);
    }

    if (stillCurrent())
        handleScanLogLines (lines);
    return true;
}

void MainComponent::setProgressValue (double value)
{
    progress = value;
    repaint (design::progressLogo);
}

void MainComponent::showRunScreen (RunScreen screen, const juce::String& givenText)
{
    runScreen = screen;
    runScreenText = givenText;
    const auto look = lookOf (screen);

    // Repainted only when the caption changes.
    if (startStopButton.getButtonText() != look.caption)
        startStopButton.setButtonText (look.caption);

    // An option change lifts the block (onSettingsChanged) and shows this state again.
    startStopButton.setEnabled (screen != RunScreen::blocked || ! startBlocked);

    if (look.statusFrom != StatusFrom::unchanged)
        statusLabel.setText (look.statusFrom == StatusFrom::given ? givenText : juce::String (look.status), juce::dontSendNotification);

    switch (look.dropZone)
    {
        case DropZoneLook::unchanged: break;
        case DropZoneLook::initialPrompt: dropZone.setDropZoneInitialPrompt(); break;
        case DropZoneLook::readyPrompt: dropZone.setDropZoneReadyPrompt(); break;
        case DropZoneLook::preflightBusy: dropZone.setBusy ("Preflight in progress"); break;
        case DropZoneLook::processingBusy: dropZone.setBusy ("Processing your target files"); break;
        case DropZoneLook::newTargetPrompt: dropZone.setDropZoneNewTargetPrompt(); break;
    }
}

//==============================================================================
void MainComponent::handlePreflightProgress (int done, int total)
{
    setProgressValue (fraction (done, total));
    showRunScreen (RunScreen::preflightProgress);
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
        showReadyState (RunScreen::changedDuringPreflight);
    }
    else if (startBlocked = blocked; blocked)
    {
        startPending = false;
        setControlsEnabled (true);
        showReadyState (RunScreen::blocked);
    }
    else if (preflightFiles.empty())
    {
        startPending = false;
        setControlsEnabled (true);
        showReadyState (RunScreen::noFiles);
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
            showReadyState (RunScreen::noFolder);
        return;
    }
    else
    {
        showReadyState (RunScreen::ready);
    }

    revealSaveLogButton();
}

void MainComponent::showReadyState (RunScreen screen)
{
    showFolderButton.setEnabled (false);
    setProgressValue (0.0);
    showRunScreen (screen);
}

//==============================================================================
void MainComponent::handleScanProgress (int done, int total, const juce::String& fileName)
{
    setProgressValue (fraction (done, total));
    showRunScreen (RunScreen::processingProgress,
                   "Processing file " + juce::String (done) + " out of " + juce::String (total) + "\nName: " + fileName);
}

void MainComponent::handleScanLogLines (const juce::StringArray& lines)
{
    std::vector<TerminalLine> display;
    display.reserve ((size_t) lines.size());
    for (auto& line : lines)
        for (auto& piece : wrapStyledTerminalLine (line))
            display.push_back (std::move (piece));

    terminal.appendLines (std::move (display));
}

void MainComponent::handleOutputReady (const juce::File& folder, const juce::File& runLogFile)
{
    outputRoot = folder;
    logFile = runLogFile;
}

void MainComponent::handleScanFinished (const juce::File& folder, const juce::File& runLogFile, int outputsWritten, int sourceFiles,
                                        const RunOutcome& outcome)
{
    outputRoot = folder;
    logFile = runLogFile;
    showCompletionAlert (outputsWritten, sourceFiles, outcome);

    if (scanThread != nullptr)
    {
        scanThread->signalThreadShouldExit();
        retiredWorkers.retire (std::move (scanThread));
    }
}

void MainComponent::showCompletionAlert (int outputsWritten, int sourceFiles, const RunOutcome& outcome)
{
    const auto text = buildCompletionText (outputsWritten, sourceFiles, outcome);
    showRunScreen (RunScreen::completed, completionStatusText (buildCompletionText (outputsWritten, sourceFiles), outcome));
    showFolderButton.setEnabled (outputRoot.isDirectory());
    setProgressValue (1.0);

    juce::LookAndFeel::getDefaultLookAndFeel().playAlertSound();

    // The drop zone keeps its busy look until the dialog is confirmed. Once a worker has been
    // started or stopped since (a new folder, a new run), the dialog is old: its OK only closes
    // it, and the screen of what runs now stays as it is.
    juce::Component::SafePointer<MainComponent> owner (this);
    const int token = runToken;
    TamDialog::Factory::showConfirm (this, "trimwell", text, "OK", {}, [owner, token] (int result)
                                     {
                                         if (owner != nullptr && owner->runToken == token)
                                             owner->resetDropZoneAfterCompletion (result); });
}

juce::String MainComponent::buildCompletionText (int outputsWritten, int sourceFiles, const RunOutcome& outcome)
{
    const auto outputs = juce::String (outputsWritten) + (outputsWritten == 1 ? " output file" : " output files");
    const auto sources = juce::String (sourceFiles) + (sourceFiles == 1 ? " source file" : " source files");
    auto text = outputs + " completed successfully from " + sources + ".";

    // The sentence counts what was made; what failed is said below it, or a run with failures
    // would read as a clean one. A log that was never made is pointed to nowhere.
    if (outcome.errors > 0)
        text << "\n"
             << outcome.errors << (outcome.errors == 1 ? " file" : " files") << " could not be processed"
             << (outcome.logNotMade ? "." : ": see the run log.");

    if (outcome.outputFolderLost)
        text << "\nThe output folder was moved or deleted during the run.";

    if (outcome.logNotMade)
        text << "\nThe run log could not be created.";
    else if (outcome.logIncomplete)
        text << "\nThe run log is incomplete.";

    if (outcome.logGone)
        text << "\nThe run log was moved or deleted during the run.";

    return text;
}

void MainComponent::resetDropZoneAfterCompletion (int result)
{
    if (result == 1)
        showRunScreen (RunScreen::completionConfirmed);
}

void MainComponent::handleScanError (ScanThread::ErrorKind kind, const juce::String& message)
{
    outputRoot = juce::File();
    logFile = juce::File();

    // Nothing runs any more: the drop zone leaves its busy dots for the ready prompt.
    const bool folderProblem = kind == ScanThread::ErrorKind::outputFolder;
    setControlsEnabled (true);
    showReadyState (folderProblem ? RunScreen::outputFolderRefused : RunScreen::processingRefused);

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
