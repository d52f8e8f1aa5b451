// Run control: the target folder, START/STOP, SHOW FOLDER, starting, stopping and retiring the workers.

#include "mainwindow/MainComponent.h"

#include "engine/platform/FolderListing.h"
#include "uikit/RevealInFileManager.h"

//==============================================================================
void MainComponent::attachRunControls()
{
    startStopButton.onClick = [this]
    { onStartStopClicked(); };
    showFolderButton.onClick = [this]
    { onShowFolderClicked(); };
    dropZone.onFolder = [this] (const juce::File& folder)
    { onFolderDropped (folder); };
    dropZone.onClick = [this]
    { onDropZoneClicked(); };
}

void MainComponent::beginShutdown()
{
    shuttingDown = true;
    ++runToken;
    closeWorkerMailbox();
    showFolderFailures->close();
    folderChooser.reset();
}

void MainComponent::stopWorkersForShutdown()
{
    // Closing is the one place that waits for workers; both end soon after their flags are set.
    if (folderScanThread != nullptr)
    {
        folderScanThread->cancel = true;
        folderScanThread->signalThreadShouldExit();
        folderScanThread->stopThread (-1);
        folderScanThread.reset();
    }

    if (scanThread != nullptr)
    {
        scanThread->cancel = true;
        scanThread->signalThreadShouldExit();
        scanThread->stopThread (-1);
        scanThread.reset();
    }

    retiredWorkers.stopAndDeleteAll();
}

// Nothing waits here: the thread ends by itself and retiredWorkers deletes it afterwards.
template <typename Worker>
void MainComponent::cancelAndRetire (std::unique_ptr<Worker>& worker)
{
    if (worker == nullptr)
        return;

    worker->cancel = true;
    worker->signalThreadShouldExit();
    retiredWorkers.retire (std::move (worker));
}

//==============================================================================
void MainComponent::onStartStopClicked()
{
    if (scanThread != nullptr)
    {
        // A run whose end is already on its way has nothing left to stop: STOP shows that end
        // (completion or refusal) at once instead of hiding it behind "Stopped.".
        if (workerMailbox != nullptr && workerMailbox->holdsFinalMessage())
            deliverWorkerMessages();
        else if (scanThread->requestStop())
            stopProcessing();
        // Otherwise the run has passed its last file and is ending complete: its completion is
        // on its way and shows in a moment, as the log says.
    }
    else if (folderScanThread != nullptr)
        stopPreflight();
    else if (! targetFolder.isDirectory())
        chooseFolder();
    else if (! preflightStale && ! preflightFiles.empty())
        startScan();
    else
    {
        startPending = true;
        setControlsEnabled (false);
        startPreflightScan();
    }
}

void MainComponent::onShowFolderClicked()
{
    if (! outputRoot.isDirectory())
        return;

    // Without a file manager to show it, a click would otherwise do nothing at all: say so, and
    // where the folder is, so it can be found by hand. The path is the one clicked, even when the
    // answer comes after another run has ended.
    juce::Component::SafePointer<MainComponent> owner (this);
    const auto sayNotShown = [owner, path = escapeControlCharacters (outputRoot.getFullPathName())]
    {
        if (owner != nullptr && ! owner->shuttingDown)
            TamDialog::Factory::showConfirm (owner.getComponent(), "trimwell", "Could not show the output folder:\n" + path,
                                             "OK", {}, [] (int) {});
    };

    // xdg-open that starts may still fail (no file manager set up); its end is known only later,
    // on the thread that reaps it, which must not wait for this one.
    if (! revealInFileManager (outputRoot, [gate = showFolderFailures, sayNotShown] (int)
                               { gate->post (sayNotShown); }))
        sayNotShown();
}

void MainComponent::chooseFolder()
{
    folderChooser = std::make_unique<LiteralFileChooser> ("Choose project root", juce::File(), "*");

    juce::Component::SafePointer<MainComponent> owner (this);
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [owner] (const LiteralFileChooser& chooser)
                                {
                                    if (owner == nullptr)
                                        return;

                                    // Under X the chooser's window leaves its picture on ours until
                                    // the next X event wakes JUCE up: draw the whole window anew now.
                                    owner->repaint();
                                    owner->onFolderChosen (chooser);
                                });
}

void MainComponent::onFolderChosen (const LiteralFileChooser& chooser)
{
    if (shuttingDown)
        return;

    auto folder = chooser.getResult();
    if (folder.isDirectory())
        setTargetFolder (folder);
}

void MainComponent::onFolderDropped (const juce::File& folder)
{
    setTargetFolder (folder);
}

void MainComponent::onDropZoneClicked()
{
    chooseFolder();
}

void MainComponent::setTargetFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    if (folderScanThread != nullptr)
        stopPreflight();
    else
        stopProcessing();

    targetFolder = folder;

    terminal.clear();
    setProgressValue (0.0);
    preflightFiles.clear();
    preflightStale = true;
    startPending = false;

    setControlsEnabled (true);
    showRunScreen (RunScreen::folderChosen);
    startPreflightScan();
}

//==============================================================================
void MainComponent::startPreflightScan()
{
    if (! targetFolder.isDirectory())
        return;

    ++runToken;
    cancelAndRetire (folderScanThread);

    showFolderButton.setEnabled (false);
    setProgressValue (0.0);
    showRunScreen (RunScreen::preflightRunning);

    const auto settings = toPreflightSettings (gatherSettings());

    // The callbacks run on the worker thread and only gather into the mailbox; the report and
    // the progress keep only their latest value.
    auto mailbox = openWorkerMailbox();
    const int revision = settingsRevision;

    auto onProgress = [mailbox] (int done, int total)
    {
        mailbox->setProgress ([done, total] (MainComponent& m)
                              { m.handlePreflightProgress (done, total); });
    };
    auto onReportText = [mailbox] (const juce::String& text)
    {
        mailbox->setReport ([text] (MainComponent& m)
                            { m.handlePreflightReport (text); });
    };
    auto onFinished = [mailbox, revision] (PreflightResult result)
    {
        auto files = std::make_shared<std::vector<juce::File>> (std::move (result.files));
        const bool blocked = result.startBlocked;
        mailbox->addMessage ([files, blocked, revision] (MainComponent& m)
                             { m.onPreflightFinished (std::move (*files), blocked, revision); },
                             true);
    };

    folderScanThread = std::make_unique<FolderScanThread> (targetFolder, settings, onProgress, onReportText, onFinished);
    folderScanThread->startThread (juce::Thread::Priority::normal);
}

void MainComponent::startScan()
{
    if (! targetFolder.isDirectory() || scanThread != nullptr || preflightFiles.empty() || startBlocked)
        return;

    ++runToken;

    const auto settings = toScanSettings (gatherSettings());

    std::vector<juce::String> files;
    files.reserve (preflightFiles.size());
    for (auto& f : preflightFiles)
        files.push_back (f.getFullPathName());

    scanThread = std::make_unique<ScanThread> (targetFolder, std::move (files), settings);

    // The callbacks run on the worker thread and only gather into the mailbox: the lines and the
    // one-off messages in their order, the progress as its latest value.
    auto mailbox = openWorkerMailbox();

    scanThread->onLogLine = [mailbox] (const juce::String& line)
    {
        mailbox->addLine (line);
    };
    scanThread->onProgress = [mailbox] (int done, int total, const juce::String& name)
    {
        mailbox->setProgress ([done, total, name] (MainComponent& m)
                              { m.handleScanProgress (done, total, name); });
    };
    scanThread->onOutputReady = [mailbox] (const juce::File& folder, const juce::File& log)
    {
        mailbox->addMessage ([folder, log] (MainComponent& m)
                             { m.handleOutputReady (folder, log); });
    };
    scanThread->onFinished = [mailbox] (const juce::File& folder, const juce::File& log, int outputs, int sources, const RunOutcome& outcome)
    {
        mailbox->addMessage ([folder, log, outputs, sources, outcome] (MainComponent& m)
                             { m.handleScanFinished (folder, log, outputs, sources, outcome); },
                             true);
    };
    scanThread->onError = [mailbox] (ScanThread::ErrorKind kind, const juce::String& message)
    {
        mailbox->addMessage ([kind, message] (MainComponent& m)
                             { m.handleScanError (kind, message); },
                             true);
    };

    showFolderButton.setEnabled (false);
    showRunScreen (RunScreen::processing);

    scanThread->startThread (juce::Thread::Priority::normal);
}

//==============================================================================
void MainComponent::stopProcessing()
{
    ++runToken;
    closeWorkerMailbox();
    startPending = false;
    setControlsEnabled (true);

    cancelAndRetire (folderScanThread);
    cancelAndRetire (scanThread);

    outputRoot = juce::File();
    logFile = juce::File();

    showReadyState (RunScreen::processingStopped);
}

void MainComponent::stopPreflight()
{
    ++runToken;
    closeWorkerMailbox();
    cancelAndRetire (folderScanThread);

    preflightFiles.clear();
    preflightStale = true;
    startPending = false;

    setControlsEnabled (true);

    outputRoot = juce::File();
    logFile = juce::File();

    showPreflightText ("\n\nPreflight stopped. Please select another target folder, or press START again.\n\n");
    showReadyState (RunScreen::preflightStopped);
}

//==============================================================================
void MainComponent::setControlsEnabled (bool enabled)
{
    controlsEnabled = enabled;

    const float alpha = enabled ? 1.0f : 0.45f;

    for (auto* c : std::initializer_list<juce::Component*> { &sampleRateBox, &bitDepthBox, &normaliseTargetSlider, &headerAreaButton })
        c->setEnabled (enabled);

    for (auto* toggle : advancedOverlay.switches())
        toggle->setEnabled (enabled);

    for (auto* caption : advancedOverlay.switchCaptions())
    {
        caption->setEnabled (enabled);
        caption->setAlpha (alpha);
    }

    for (auto* slider : std::initializer_list<juce::Component*> { &advancedCorrSlider, &advancedSideMidSlider, &advancedChunkSlider, &advancedPannedMonoSlider })
    {
        slider->setEnabled (enabled);
        slider->setAlpha (alpha);
    }

    // The skip row follows its own rule below.
    for (auto row : { prefixRow, sameFolderRow, normaliseRow })
    {
        optionToggles[(size_t) row].setEnabled (enabled);
        optionCaptions[(size_t) row].setEnabled (enabled);
        optionCaptions[(size_t) row].setAlpha (alpha);
    }

    updateNormaliseControls();
    updateSkipOptionEnablement();
}
