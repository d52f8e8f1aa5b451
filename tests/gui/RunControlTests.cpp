// Run control from the window, in this process: folder choice, START/STOP in each of its cases,
// the workers' messages (late ones dropped), completion, refusals, and closing during a run.
// The real workers run on real project folders made by the tests.

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/platform/DescriptorInputStream.h"
#include "mainwindow/MainComponent.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/gui/support/Artefacts.h"
#include "uikit/ComponentNames.h"
#include "uikit/ConfirmContent.h"
#include "uikit/EmbeddedDialogHost.h"
#include "uikit/QueuedXEventsPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <set>
#include <thread>

// Last: it brings Xlib's macros.
#include "tests/gui/support/ServerClicks.h"

using namespace Tamvox::ui;

/** The window's private parts that these tests look at. */
struct MainComponentTestAccess
{
    MainComponent& m;

    /** The terminal view's lines as plain text. */
    juce::StringArray terminalLines()
    {
        juce::StringArray out;
        for (auto& line : m.terminal.getLines())
        {
            juce::String text;
            for (auto& run : line)
                text << run.text;
            out.add (text);
        }
        return out;
    }

    DropZoneComponent& dropZone() { return m.dropZone; }

    /** Brings SAVE LOG's fade-in, the hover levels and the click flash to their ends, as they
        stand once the user looks: a picture then shows the state, not a moment of the machine's
        speed.
    */
    void endAnimations()
    {
        const auto later = juce::Time::getMillisecondCounter() + 10000;
        m.saveLogFadeIn.advance (later);
        m.hoverAnimator.advance (later);
        m.clickFlashOverlay.advance (later);
    }

    /** Every option control that setControlsEnabled switches. */
    std::vector<juce::Component*> optionControls()
    {
        std::vector<juce::Component*> c { &m.sampleRateBox, &m.bitDepthBox, &m.normaliseTargetSlider, &m.headerAreaButton,
                                          &m.advancedCorrSlider, &m.advancedSideMidSlider, &m.advancedChunkSlider,
                                          &m.advancedPannedMonoSlider };
        for (auto row : { 0, 2, 3 })
        {
            c.push_back (&m.optionToggles[(size_t) row]);
            c.push_back (&m.optionCaptions[(size_t) row]);
        }
        for (auto* t : m.advancedOverlay.switches())
            c.push_back (t);
        for (auto* l : m.advancedOverlay.switchCaptions())
            c.push_back (l);
        return c;
    }

    /** The controls that are also dimmed while disabled. */
    std::vector<juce::Component*> dimmedControls()
    {
        std::vector<juce::Component*> c { &m.advancedCorrSlider, &m.advancedSideMidSlider, &m.advancedChunkSlider,
                                          &m.advancedPannedMonoSlider, &m.optionCaptions[0], &m.optionCaptions[2], &m.optionCaptions[3] };
        for (auto* l : m.advancedOverlay.switchCaptions())
            c.push_back (l);
        return c;
    }
    juce::ComboBox& sampleRate() { return m.sampleRateBox; }
    double progress() { return m.progress; }

    /** The current worker (preflight or processing), or nullptr. */
    juce::Thread* worker()
    {
        if (m.folderScanThread != nullptr)
            return m.folderScanThread.get();
        return m.scanThread.get();
    }

    /** Stopped or finished workers whose deletion is still due. */
    size_t retiredWorkers() { return m.retiredWorkers.size(); }

    /** True while the current worker's thread (preflight or processing) still runs. */
    bool workerRunning()
    {
        return (m.folderScanThread != nullptr && m.folderScanThread->isThreadRunning()) || (m.scanThread != nullptr && m.scanThread->isThreadRunning());
    }

    // The worker messages' handlers, called as the message thread calls them.
    void preflightProgress (int done, int total) { m.handlePreflightProgress (done, total); }
    void scanProgress (int done, int total, const juce::String& name) { m.handleScanProgress (done, total, name); }
    void showCompletion (int outputs, int sources, const RunOutcome& outcome) { m.showCompletionAlert (outputs, sources, outcome); }
};
using testsupport::AudioFileRecipe;
using testsupport::ProjectFolder;
using testsupport::Signal;

namespace
{
const juce::String filesReady = "Files ready\nClick on START to start the process";
const juce::String reading = "Reading the selected folder...\n";
const juce::String atRest = "Set target folder to begin.";

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

AudioFileRecipe recipe (Signal signal, double seconds = 0.5)
{
    AudioFileRecipe s;
    s.signal = signal;
    s.seconds = seconds;
    return s;
}

/** JUCE ignores X errors in an application but leaves Xlib's fatal default in a plain program
    like this one; without a window manager, opening the chooser's window asks for a window
    property whose name the server does not know yet. Do as the application does.
*/
void ignoreXErrorsLikeTheApplication()
{
    using Handler = int (*) (void*, void*);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*)
                        { return 0; });
}

/** The folder chooser's own dialog, when one is open. */
LiteralChooserDialog* openChooser()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<LiteralChooserDialog*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

/** Puts a stub xdg-open first on PATH for the life of the object; it writes its arguments, one
    per line, to `record`.
*/
struct StubOpener
{
    explicit StubOpener (const juce::File& folder)
        : record (folder.getChildFile ("opened")), oldPath (std::getenv ("PATH"))
    {
        auto bin = folder.getChildFile ("bin");
        bin.createDirectory();
        auto script = bin.getChildFile ("xdg-open");
        // Written aside and moved into place, so the record is complete once it exists.
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.getFullPathName() + ".part'\n"
                                                                                                    "mv '"
                                    + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~StubOpener() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    juce::File record;
    juce::String oldPath;
};

/** Holds a run's thread at the start of one file's turn (or, at the number of files + 1, after
    its last file, before it decides how it ends) until released, so a test can order a STOP
    against the run whatever the machine's speed. The state is shared with the hook, which stays
    installed until no run is left (the fixture's TearDown); the object releases the run when it
    goes.
*/
class RunHold
{
public:
    RunHold()
    {
        setFileTurnHook ([state = state] (int fileNumber)
                         {
            if (fileNumber != state->at.load())
                return;
            state->reached = true;
            // Only a test that never releases reaches this deadline.
            state->release.wait (120000); });
    }

    ~RunHold() { release(); }

    /** Holds the next run that reaches this file number. */
    void holdAt (int fileNumber)
    {
        state->reached = false;
        state->release.reset();
        state->at = fileNumber;
    }

    bool reached() const { return state->reached.load(); }

    void release()
    {
        state->at = 0;
        state->release.signal();
    }

private:
    struct State
    {
        std::atomic<int> at { 0 };
        std::atomic<bool> reached { false };
        juce::WaitableEvent release { true };
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

/** The last line of the run log in a run's output folder; "" when there is none. */
juce::String lastLogLine (const juce::File& folder)
{
    for (auto& log : folder.findChildFiles (juce::File::findFiles, false, "twl log *.txt"))
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString().trimEnd());
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
    }
    return {};
}

const juce::String stoppedStatus = "Stopped.\nFiles ready\nClick on START to start the process";
const juce::String stopLine = "Tamvox trimwell | Process stopped by user.";
const juce::String completeLine = "Tamvox trimwell | Process complete.";

//==============================================================================
struct RunControl : public ::testing::Test
{
    static void SetUpTestSuite() { ignoreXErrorsLikeTheApplication(); }

    void SetUp() override
    {
        // The options file goes to a folder of the test's own.
        setenv ("XDG_CONFIG_HOME", (scratch / "config").getFullPathName().toRawUTF8(), 1);
        main = std::make_unique<MainComponent>();

        // The sliders announce their initial values once the loop runs (a change of the options).
        handlePostedMessages();

        // The window as the user sees it once the start-up splash has gone.
        finishStartupSplash (*main);
    }

    void TearDown() override
    {
        main.reset();
        // Every worker has ended with the window: no run is in progress.
        setFileTurnHook ({});
        if (auto* box = openChooser())
            box->exitModalState (0);
        pumpFor (20);
    }

    juce::Component* child (const juce::String& name)
    {
        for (auto* c : main->getChildren())
            if (c->getName() == name)
                return c;
        return nullptr;
    }

    MainComponentTestAccess access() { return { *main }; }

    /** Keeps a picture of the window in the build folder, to be looked at. */
    void snapshot (const juce::String& name)
    {
        access().endAnimations();
        auto image = main->createComponentSnapshot (main->getLocalBounds());
        testsupport::saveArtefact (image, "run-" + name + ".png");
    }

    /** The drop zone's top line as shown: 0 initial prompt, 1 ready prompt, else the text. */
    juce::String dropZoneLook()
    {
        auto& line = access().dropZone().topLine;
        return line.mode == 0 ? "initial" : line.mode == 1 ? "ready"
                                                           : line.text;
    }

    /** The top embedded dialog's content, or nullptr. */
    TamDialog::ConfirmContent* dialog()
    {
        auto* host = dynamic_cast<TamDialog::EmbeddedDialogHost*> (main->getTopDialogHost());
        return host == nullptr ? nullptr : dynamic_cast<TamDialog::ConfirmContent*> (host->getContent());
    }

    /** Expects one open dialog: "trimwell", this message and a lone "OK". */
    void expectDialog (const juce::String& message)
    {
        ASSERT_EQ (main->openDialogCount.load(), 1);
        auto* d = dialog();
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->title.getText(), "trimwell");
        EXPECT_EQ (d->message.getText(), message);
        EXPECT_EQ (d->confirm.getButtonText(), "OK");
        EXPECT_TRUE (d->confirm.isVisible());
        EXPECT_FALSE (d->cancel.isVisible());
    }

    /** Presses the top dialog's "OK" and waits until it has closed. */
    void confirmDialog()
    {
        auto* d = dialog();
        ASSERT_NE (d, nullptr);
        const int before = main->openDialogCount.load();
        d->confirm.triggerClick();
        EXPECT_TRUE (pumpUntil ([&]
                                { return main->openDialogCount.load() < before; },
                                30000));
    }

    juce::TextButton& startButton() { return *dynamic_cast<juce::TextButton*> (child (names::startStopButton)); }
    juce::TextButton& showFolderButton() { return *dynamic_cast<juce::TextButton*> (child (names::showFolderButton)); }

    /** How many lines the status line's text takes as the label lays it out (wrapped at its text
        area's width, a line break starting a new line); it has room for three.
    */
    int laidOutStatusLines()
    {
        for (auto* c : main->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getBounds() == design::statusLabel)
            {
                const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds());
                juce::GlyphArrangement laidOut;
                laidOut.addJustifiedText (label->getFont(), label->getText(), 0.0f, 0.0f, (float) area.getWidth(),
                                          juce::Justification::centred);
                std::set<int> baselines;
                for (int i = 0; i < laidOut.getNumGlyphs(); ++i)
                    baselines.insert (juce::roundToInt (laidOut.getGlyph (i).getBaselineY()));
                return (int) baselines.size();
            }
        ADD_FAILURE() << "no status line";
        return 0;
    }

    juce::String status()
    {
        for (auto* c : main->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getBounds() == design::statusLabel)
                return label->getText();
        ADD_FAILURE() << "no status line";
        return {};
    }

    /** The number of the file the status line shows during processing; 0 in any other state. */
    int fileShown()
    {
        const auto s = status();
        return s.startsWith ("Processing file ") ? s.fromFirstOccurrenceOf ("Processing file ", false, false).getIntValue() : 0;
    }

    bool waitForStatus (const juce::String& text, int timeoutMs = 30000)
    {
        const bool seen = pumpUntil ([&]
                                     { return status() == text; },
                                     timeoutMs);
        EXPECT_TRUE (seen) << "waited for \"" << text << "\", status is \"" << status() << "\"";
        return seen;
    }

    /** Keeps the message thread busy until the current worker has ended, so that everything it
        posted waits in the message loop.
    */
    void waitForWorkerWithoutTheLoop()
    {
        if (auto* worker = access().worker())
        {
            EXPECT_TRUE (worker->waitForThreadToExit (60000));
        }
        EXPECT_FALSE (access().workerRunning());
    }

    /** Waits until every message posted so far has been handled: a marker posted now runs after
        them.
    */
    void handlePostedMessages()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done]
                                         { *done = true; });
        EXPECT_TRUE (pumpUntil ([done]
                                { return *done; },
                                60000));
    }

    /** Waits until the stopped or finished workers have ended and every message they posted has
        been handled.
    */
    void waitForRetiredWorkers()
    {
        EXPECT_TRUE (pumpUntil ([&]
                                { return access().retiredWorkers() == 0; },
                                60000));
        handlePostedMessages();
    }

    /** Presses a button as a user would: the click arrives through the message loop. */
    void press (juce::Button& b)
    {
        b.triggerClick();
        pumpFor (5);
    }

    /** Presses a button ahead of the worker messages already waiting in the message loop. */
    void pressNow (juce::Button& b)
    {
        if (b.isEnabled() && b.onClick != nullptr)
            b.onClick();
    }

    /** A project folder below the scratch folder. */
    ProjectFolder project (const juce::String& name)
    {
        auto root = scratch / name;
        root.createDirectory();
        return ProjectFolder (root);
    }

    /** A project of "a.wav" and "b.wav" (mono) and "c.wav" (stereo), chosen as the target. */
    ProjectFolder chosenProjectOfThree (const juce::String& name)
    {
        auto p = project (name);
        p.add ("a.wav", recipe (Signal::mono));
        p.add ("b.wav", recipe (Signal::mono));
        p.add ("c.wav", recipe (Signal::stereo));
        main->setTargetFolder (p.root());
        return p;
    }

    struct ActedRun
    {
        bool ended = false;   // the run's end dialog opened
        bool acted = false;
    };

    /** Presses START and, on the run's thread, acts once as the run first opens `source` while
        `ready` holds; returns once the run's end dialog is open.
    */
    ActedRun runActingAtSource (const juce::File& source, const std::function<bool()>& ready, const std::function<void()>& act)
    {
        std::atomic<bool> acted { false };
        setBeforeSourceOpenHook ([&] (const juce::File& f)
                                 {
            if (f == source && ready() && ! acted.exchange (true))
                act(); });

        press (startButton());
        const bool ended = pumpUntil ([&]
                                      { return main->openDialogCount.load() > 0; },
                                      60000);
        setBeforeSourceOpenHook ({});
        return { ended, acted.load() };
    }

    testsupport::ScratchFolder scratch;
    std::unique_ptr<MainComponent> main;
};
}   // namespace

//==============================================================================
TEST_F (RunControl, ChosenFolderPreflightStartCompletionAndASecondRun)
{
    // A name with blanks and non-ASCII letters.
    auto p = project (juce::CharPointer_UTF8 ("Drum Takes \xc3\xa9t\xc3\xa9"));
    p.add ("mono.wav", recipe (Signal::mono));
    p.add ("stereo.aiff", recipe (Signal::stereo));
    p.add ("dual.flac", recipe (Signal::dualMono));
    testsupport::SourceSnapshot sources (p.root());

    EXPECT_EQ (status(), atRest);
    snapshot ("idle");

    main->setTargetFolder (p.root());
    EXPECT_EQ (status(), reading);
    EXPECT_EQ (startButton().getButtonText(), "STOP");
    EXPECT_TRUE (startButton().isEnabled());
    EXPECT_FALSE (showFolderButton().isEnabled());
    EXPECT_EQ (dropZoneLook(), "Preflight in progress.");
    snapshot ("preflight");

    ASSERT_TRUE (waitForStatus (filesReady));
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_TRUE (startButton().isEnabled());
    EXPECT_FALSE (showFolderButton().isEnabled());
    EXPECT_EQ (dropZoneLook(), "ready");
    snapshot ("ready");

    // The whole report is on screen: the file rows and the summary.
    const auto report = access().terminalLines();
    EXPECT_TRUE (report.contains ("Preflight summary:")) << report.joinIntoString ("\n");
    for (auto* name : { "dual.flac", "mono.wav", "stereo.aiff" })
        EXPECT_TRUE (report.joinIntoString ("\n").contains (name)) << name;

    // Pressed ahead of the loop: the run's first progress message may come at any moment after.
    pressNow (startButton());
    EXPECT_EQ (status(), "Processing...\n");
    EXPECT_EQ (startButton().getButtonText(), "STOP");
    EXPECT_EQ (dropZoneLook(), "Processing your target files.");
    snapshot ("processing");

    ASSERT_TRUE (waitForStatus ("3 output files completed successfully from 3 source files."));

    // The run log follows the report below it.
    const auto afterRun = access().terminalLines();
    const int reportEnd = afterRun.indexOf ("Preflight summary:");
    const int logStart = afterRun.indexOf ("Tamvox trimwell run log");
    EXPECT_GE (reportEnd, 0);
    EXPECT_GT (logStart, reportEnd);

    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_TRUE (startButton().isEnabled());
    EXPECT_TRUE (showFolderButton().isEnabled());
    EXPECT_TRUE (p.file ("twl").isDirectory());

    // The completion dialog; the drop zone stays busy until it is confirmed.
    expectDialog ("3 output files completed successfully from 3 source files.");
    EXPECT_TRUE (access().dropZone().busy);
    EXPECT_TRUE (dropZoneLook().startsWith ("Processing your target files."));
    snapshot ("completion-dialog");
    confirmDialog();
    EXPECT_FALSE (access().dropZone().busy);
    EXPECT_EQ (dropZoneLook(), "Drag & Drop a new target folder here");
    EXPECT_EQ (access().dropZone().hintLabel.getText(), "(or select a new target folder)");
    EXPECT_EQ (status(), "3 output files completed successfully from 3 source files.");
    snapshot ("completed");

    // SHOW FOLDER hands the output folder to the file manager.
    {
        testsupport::ScratchFolder stubFolder;
        StubOpener stub (stubFolder.path());
        press (showFolderButton());
        ASSERT_TRUE (pumpUntil ([&]
                                { return stub.record.existsAsFile(); },
                                30000));
        EXPECT_EQ (stub.record.loadFileAsString(), p.file ("twl").getFullPathName() + "\n");
    }

    // START again processes the same files at once, into a new output folder.
    pressNow (startButton());
    EXPECT_EQ (status(), "Processing...\n");
    ASSERT_TRUE (waitForStatus ("3 output files completed successfully from 3 source files."));
    EXPECT_TRUE (p.file ("twl_2").isDirectory());
    EXPECT_EQ (testsupport::listFilesBelow (p.file ("twl")).size(), testsupport::listFilesBelow (p.file ("twl_2")).size());
    confirmDialog();

    // SHOW FOLDER does nothing once the output folder has gone.
    {
        testsupport::ScratchFolder stubFolder;
        StubOpener stub (stubFolder.path());
        ASSERT_TRUE (p.file ("twl_2").deleteRecursively());
        press (showFolderButton());
        pumpFor (300);
        EXPECT_FALSE (stub.record.exists());
    }

    // A file dropped on the drop zone stands for its folder; the last run's output folder is
    // forgotten.
    EXPECT_TRUE (showFolderButton().isEnabled());
    access().dropZone().filesDropped ({ p.file ("mono.wav").getFullPathName() }, 10, 10);
    EXPECT_EQ (status(), reading);
    EXPECT_FALSE (showFolderButton().isEnabled());
    ASSERT_TRUE (waitForStatus (filesReady));

    sources.expectUnchanged();
}

TEST_F (RunControl, AnOldCompletionDialogsOkOnlyClosesIt)
{
    // The run completes while the folder chooser is open; another folder is picked there, and the
    // old dialog's OK comes while that folder's preflight runs, or after it has finished.
    for (const bool afterThePreflight : { false, true })
    {
        SCOPED_TRACE (afterThePreflight ? "OK after the new preflight" : "OK during the new preflight");
        auto first = project (afterThePreflight ? "done 2" : "done 1");
        first.add ("a.wav", recipe (Signal::mono));
        auto second = project (afterThePreflight ? "next 2" : "next 1");
        second.add ("b.wav", recipe (Signal::stereo));

        main->setTargetFolder (first.root());
        ASSERT_TRUE (waitForStatus (filesReady));
        press (startButton());
        ASSERT_TRUE (waitForStatus ("1 output file completed successfully from 1 source file."));
        expectDialog ("1 output file completed successfully from 1 source file.");
        auto* oldDialog = dialog();

        main->setTargetFolder (second.root());
        if (afterThePreflight)
        {
            ASSERT_TRUE (waitForStatus (filesReady));
        }

        const auto statusBefore = status();
        const auto lookBefore = dropZoneLook();
        const auto captionBefore = startButton().getButtonText();
        EXPECT_EQ (lookBefore, afterThePreflight ? "ready" : "Preflight in progress.");

        oldDialog->confirm.onClick();
        EXPECT_EQ (main->openDialogCount.load(), 0);
        EXPECT_EQ (dropZoneLook(), lookBefore);
        EXPECT_EQ (access().dropZone().busy, ! afterThePreflight);
        EXPECT_EQ (status(), statusBefore);
        EXPECT_EQ (startButton().getButtonText(), captionBefore);

        // The new folder's preflight ends in its own prompt, and START processes it.
        ASSERT_TRUE (waitForStatus (filesReady));
        EXPECT_EQ (dropZoneLook(), "ready");
        EXPECT_EQ (access().dropZone().hintLabel.getText(), "(or select a new target folder)");
        pumpFor (1100);
        EXPECT_EQ (dropZoneLook(), "ready");
    }

    // The dialog of the run that is still current resets the drop zone, also after an option
    // change has rewritten the status line.
    access().sampleRate().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (waitForStatus ("Settings changed. Click START to refresh preflight and process."));
    press (startButton());
    ASSERT_TRUE (waitForStatus ("1 output file completed successfully from 1 source file.", 60000));
    access().sampleRate().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (status(), "Settings changed. Click START to refresh preflight and process.");
    confirmDialog();
    EXPECT_EQ (dropZoneLook(), "Drag & Drop a new target folder here");
    EXPECT_EQ (status(), "Settings changed. Click START to refresh preflight and process.");
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_TRUE (startButton().isEnabled());
}

TEST_F (RunControl, CompletionSentence)
{
    struct Case
    {
        int outputs, sources;
        RunOutcome outcome;
        const char* text;
    };
    const juce::String failed = "\n1 file could not be processed: see the run log.";
    const juce::String lost = "\nThe output folder was moved or deleted during the run.";
    const juce::String incomplete = "\nThe run log is incomplete.";
    const Case cases[] = {
        // A clean run: the sentence alone, as ever.
        { 1, 1, {}, "1 output file completed successfully from 1 source file." },
        { 0, 12, {}, "0 output files completed successfully from 12 source files." },
        { 2, 1, {}, "2 output files completed successfully from 1 source file." },
        { 1, 2, {}, "1 output file completed successfully from 2 source files." },
        // Failures follow it, one line each.
        { 2, 3, { 1, false, false }, "2 output files completed successfully from 3 source files.\n1 file could not be processed: see the run log." },
        { 863, 3000, { 2137, false, false }, "863 output files completed successfully from 3000 source files.\n2137 files could not be processed: see the run log." },
        { 3, 3, { 0, true, false }, "3 output files completed successfully from 3 source files.\nThe output folder was moved or deleted during the run." },
        { 3, 3, { 0, false, true }, "3 output files completed successfully from 3 source files.\nThe run log is incomplete." },
        { 1, 4, { 3, true, false }, "1 output file completed successfully from 4 source files.\n3 files could not be processed: see the run log.\nThe output folder was moved or deleted during the run." },
        { 0, 1, { 1, true, true }, "0 output files completed successfully from 1 source file.\n1 file could not be processed: see the run log.\nThe output folder was moved or deleted during the run.\nThe run log is incomplete." },
        { 3, 3, { 0, false, false, true }, "3 output files completed successfully from 3 source files.\nThe run log was moved or deleted during the run." },
        { 2, 3, { 1, false, true, true }, "2 output files completed successfully from 3 source files.\n1 file could not be processed: see the run log.\nThe run log is incomplete.\nThe run log was moved or deleted during the run." },
        // A log that was never made is pointed to nowhere.
        { 3, 3, { 0, false, true, false, true }, "3 output files completed successfully from 3 source files.\nThe run log could not be created." },
        { 2, 3, { 1, false, true, false, true }, "2 output files completed successfully from 3 source files.\n1 file could not be processed.\nThe run log could not be created." },
        { 0, 1, { 1, true, true, false, true }, "0 output files completed successfully from 1 source file.\n1 file could not be processed.\nThe output folder was moved or deleted during the run.\nThe run log could not be created." },
    };
    for (auto& c : cases)
        EXPECT_EQ (MainComponent::buildCompletionText (c.outputs, c.sources, c.outcome), c.text);

    // And from a real run of one file.
    auto p = project ("one");
    p.add ("only.wav", recipe (Signal::mono));
    main->setTargetFolder (p.root());
    ASSERT_TRUE (waitForStatus (filesReady));
    EXPECT_EQ (access().progress(), 0.0);
    press (startButton());
    waitForStatus ("1 output file completed successfully from 1 source file.");
    EXPECT_EQ (access().progress(), 1.0);
}

TEST_F (RunControl, ARunWithFailuresSaysSoInTheDialogAndOnTheStatusLine)
{
    // The second file vanishes when the run first opens it (after the re-validation, which comes
    // before the output folder exists), or the output folder is moved away at that moment.
    for (const bool folderMoved : { false, true })
    {
        SCOPED_TRACE (folderMoved ? "output folder moved" : "source deleted");
        auto p = chosenProjectOfThree (folderMoved ? "lost folder" : "lost source");
        ASSERT_TRUE (waitForStatus (filesReady));
        const auto victim = p.file ("b.wav");

        const auto run = runActingAtSource (
            victim, [&]
            { return p.file ("twl").isDirectory(); },
            [&]
            { EXPECT_TRUE (folderMoved ? p.file ("twl").moveFileTo (scratch / "moved away") : victim.deleteFile()); });
        ASSERT_TRUE (run.ended) << status();
        EXPECT_TRUE (run.acted);

        const auto shown = status();
        const auto lines = juce::StringArray::fromLines (shown);

        if (folderMoved)
        {
            // How far the first file got before its folder went depends on the look-ahead.
            ASSERT_EQ (lines.size(), 2) << shown;
            EXPECT_TRUE (lines[0].endsWith (" completed successfully from 3 source files.")) << shown;
            EXPECT_TRUE (lines[1].endsWith (" failed; folder moved.")) << shown;
            const auto full = dialog() != nullptr ? dialog()->message.getText() : juce::String();
            EXPECT_TRUE (full.contains (" completed successfully from 3 source files.\n")) << full;
            EXPECT_TRUE (full.contains (" could not be processed: see the run log.\n")) << full;
            EXPECT_TRUE (full.endsWith ("\nThe output folder was moved or deleted during the run.")) << full;
            expectDialog (full);
            EXPECT_FALSE (showFolderButton().isEnabled());
        }
        else
        {
            EXPECT_EQ (shown, "2 output files completed successfully from 3 source files.\n1 file could not be processed.");
            expectDialog ("2 output files completed successfully from 3 source files.\n1 file could not be processed: see the run log.");
            EXPECT_TRUE (showFolderButton().isEnabled());
            EXPECT_TRUE (access().terminalLines().contains ("Processed: 002 b.wav -> Read FAILED"));
        }

        snapshot (folderMoved ? "failed-run-folder-moved-dialog" : "failed-run-source-deleted-dialog");
        confirmDialog();
        EXPECT_EQ (status(), shown);
        snapshot (folderMoved ? "failed-run-folder-moved" : "failed-run-source-deleted");
    }

    // The status line holds three lines and the sentence takes two: what went wrong goes into one
    // short line below it, whatever the combination; the dialog has the whole text. Long numbers
    // are the widest case. Every combination of the four kinds of failure.
    struct Case
    {
        const char* name;
        RunOutcome outcome;
        const char* status;
    };
    const juce::String sentence = "863 output files completed successfully from 3000 source files.";
    const Case cases[] = {
        { "clean", {}, "" },
        { "errors", { 2137, false, false, false }, "2137 files could not be processed." },
        { "folder lost", { 0, true, false, false }, "Output folder moved or deleted." },
        { "log incomplete", { 0, false, true, false }, "The run log is incomplete." },
        { "log gone", { 0, false, false, true }, "Run log moved or deleted." },
        { "log incomplete and gone", { 0, false, true, true }, "Run log moved or deleted." },
        { "errors and folder lost", { 2137, true, false, false }, "2137 files failed; folder moved." },
        { "errors and log incomplete", { 2137, false, true, false }, "2137 files failed; log incomplete." },
        { "errors and log gone", { 2137, false, false, true }, "2137 files failed; log gone." },
        { "one error and log gone", { 1, false, true, true }, "1 file failed; log gone." },
        { "folder lost and log incomplete", { 0, true, true, false }, "Folder moved; log incomplete." },
        { "folder lost and log gone", { 0, true, false, true }, "Folder moved; log gone." },
        { "errors folder lost and log incomplete", { 2137, true, true, false }, "2137 failed; folder moved; log partial." },
        { "errors folder lost and log gone", { 2137, true, false, true }, "2137 failed; folder moved; log gone." },
        { "every failure", { 2137, true, true, true }, "2137 failed; folder moved; log gone." },
        { "log not made", { 0, false, true, false, true }, "The run log could not be created." },
        { "errors and log not made", { 2137, false, true, false, true }, "2137 files failed; no log." },
        { "errors folder lost and log not made", { 2137, true, true, false, true }, "2137 failed; folder moved; no log." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        access().showCompletion (863, 3000, c.outcome);
        EXPECT_EQ (status(), juce::String (c.status).isEmpty() ? sentence : sentence + "\n" + c.status);
        EXPECT_LE (laidOutStatusLines(), 3) << c.status;
        expectDialog (MainComponent::buildCompletionText (863, 3000, c.outcome));
        const auto name = juce::String ("completion-") + juce::String (c.name).replaceCharacter (' ', '-');
        snapshot (name + "-dialog");
        confirmDialog();
        snapshot (name);
    }

    // The widest line a long run can make still fits, at every interface size.
    access().showCompletion (0, 20000, { 20000, true, true, false });
    EXPECT_EQ (status(), "0 output files completed successfully from 20000 source files.\n20000 failed; folder moved; log partial.");
    EXPECT_LE (laidOutStatusLines(), 3);
    confirmDialog();
    access().endAnimations();
    for (const int percent : { 75, 100, 150, 200 })
        testsupport::saveArtefact (main->createComponentSnapshot (main->getLocalBounds(), true, (float) percent / 100.0f),
                                   "run-completion-widest-failure-line-at-" + juce::String (percent) + ".png");
}

TEST_F (RunControl, ARunWhoseLogIsDeletedMidRunSaysSo)
{
    // The log goes when the run first opens the second file; the output folder stays.
    auto p = chosenProjectOfThree ("log deleted");
    ASSERT_TRUE (waitForStatus (filesReady));
    const auto logs = [&]
    { return p.file ("twl").findChildFiles (juce::File::findFiles, false, "twl log *.txt"); };

    const auto run = runActingAtSource (
        p.file ("b.wav"), [&]
        { return logs().size() == 1; },
        [&]
        { EXPECT_TRUE (logs()[0].deleteFile()); });
    ASSERT_TRUE (run.ended) << status();
    ASSERT_TRUE (run.acted);

    EXPECT_EQ (status(), "3 output files completed successfully from 3 source files.\nRun log moved or deleted.");
    expectDialog ("3 output files completed successfully from 3 source files.\nThe run log was moved or deleted during the run.");
    EXPECT_TRUE (showFolderButton().isEnabled());
    EXPECT_TRUE (p.file ("twl/Mono Files/b.wav").existsAsFile());
    snapshot ("log-deleted-dialog");
    confirmDialog();
    snapshot ("log-deleted");
}

TEST_F (RunControl, ARunWhoseLogCannotBeCreatedSaysSoAndPointsToNoLog)
{
    // The outputs' paths fit the system's limit; the log's longer name does not. The second file
    // vanishes as the run first opens it, so that a failure has its reason in the window alone.
    ProjectFolder p (testsupport::makeFolderWithPathLength (scratch.path(), 4066));
    ASSERT_TRUE (p.root().isDirectory());
    p.add ("a.wav", recipe (Signal::mono));
    p.add ("b.wav", recipe (Signal::mono));
    p.add ("c.wav", recipe (Signal::stereo));
    main->setTargetFolder (p.root());
    ASSERT_TRUE (waitForStatus (filesReady));

    const auto run = runActingAtSource (
        p.file ("b.wav"), [&]
        { return p.file ("twl").isDirectory(); },
        [&]
        { EXPECT_TRUE (p.file ("b.wav").deleteFile()); });
    ASSERT_TRUE (run.ended) << status();
    ASSERT_TRUE (run.acted);

    EXPECT_TRUE (access().terminalLines().joinIntoString ("\n").contains ("WARNING: Could not create log file:"));
    EXPECT_TRUE (p.file ("twl").findChildFiles (juce::File::findFiles, false, "twl log *").isEmpty());
    EXPECT_EQ (status(), "2 output files completed successfully from 3 source files.\n1 file failed; no log.");
    expectDialog ("2 output files completed successfully from 3 source files.\n1 file could not be processed.\nThe run log could not be created.");
    EXPECT_TRUE (showFolderButton().isEnabled());
    confirmDialog();
}

TEST_F (RunControl, ShowFolderWithoutAFileManagerSaysSoWithThePath)
{
    auto p = project ("shown");
    p.add ("only.wav", recipe (Signal::mono));
    main->setTargetFolder (p.root());
    ASSERT_TRUE (waitForStatus (filesReady));
    press (startButton());
    ASSERT_TRUE (waitForStatus ("1 output file completed successfully from 1 source file."));
    confirmDialog();
    ASSERT_TRUE (showFolderButton().isEnabled());

    // No xdg-open on PATH at all, one that cannot be started (its interpreter is missing), and
    // one that starts but finds nothing to show the folder with (its status 3, told later).
    const juce::String oldPath (std::getenv ("PATH"));

    enum class Opener
    {
        missing,
        cannotStart,
        exitsWith3
    };

    for (const auto opener : { Opener::missing, Opener::cannotStart, Opener::exitsWith3 })
    {
        SCOPED_TRACE (opener == Opener::missing ? "no xdg-open" : opener == Opener::cannotStart ? "xdg-open that cannot start"
                                                                                                : "xdg-open that exits with 3");
        testsupport::ScratchFolder bin;
        const auto script = bin / "xdg-open";

        if (opener == Opener::cannotStart)
            script.replaceWithText ("#!/nonexistent/interpreter\n", false, false, "\n");
        else if (opener == Opener::exitsWith3)
            script.replaceWithText ("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n", false, false, "\n");

        if (opener != Opener::missing)
            script.setExecutePermission (true);

        setenv ("PATH", bin.path().getFullPathName().toRawUTF8(), 1);
        press (showFolderButton());
        setenv ("PATH", oldPath.toRawUTF8(), 1);

        ASSERT_TRUE (pumpUntil ([&]
                                { return main->openDialogCount.load() > 0; },
                                30000));
        expectDialog ("Could not show the output folder:\n" + p.file ("twl").getFullPathName());

        if (opener == Opener::missing)
            snapshot ("show-folder-failed");

        confirmDialog();
        EXPECT_EQ (main->openDialogCount.load(), 0);
    }

    // An xdg-open that shows the folder: no dialog, however long one waits for it.
    {
        testsupport::ScratchFolder stubFolder;
        StubOpener stub (stubFolder.path());
        press (showFolderButton());
        ASSERT_TRUE (pumpUntil ([&]
                                { return stub.record.existsAsFile(); },
                                30000));
        pumpFor (300);
        EXPECT_EQ (main->openDialogCount.load(), 0);
    }

    // The window closes while xdg-open still runs: its failure, told afterwards, reaches nothing.
    {
        testsupport::ScratchFolder bin;
        const auto script = bin / "xdg-open";
        const auto ended = bin / "ended";
        script.replaceWithText ("#!/bin/sh\nsleep 0.3\n: > '" + ended.getFullPathName() + "'\nexit 3\n", false, false, "\n");
        script.setExecutePermission (true);
        setenv ("PATH", (bin.path().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        press (showFolderButton());
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        main.reset();

        EXPECT_TRUE (pumpUntil ([&]
                                { return ended.exists(); },
                                30000));
        pumpFor (300);
    }
}

TEST_F (RunControl, StartWithoutAFolderOpensTheChooserAndACancelChangesNothing)
{
    // Nothing but an existing directory becomes the target.
    main->setTargetFolder (scratch / "missing");
    auto file = scratch / "file.wav";
    file.replaceWithText ("x");
    main->setTargetFolder (file);
    EXPECT_EQ (status(), atRest);
    EXPECT_EQ (startButton().getButtonText(), "START");

    press (startButton());
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() != nullptr; },
                            30000));
    EXPECT_EQ (openChooser()->getName(), "Choose project root");

    openChooser()->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([]
                            { return openChooser() == nullptr; },
                            30000));
    EXPECT_EQ (status(), atRest);
    EXPECT_EQ (startButton().getButtonText(), "START");

    // A click on the drop zone opens it too.
    ASSERT_TRUE (access().dropZone().onClick != nullptr);
    access().dropZone().onClick();
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() != nullptr; },
                            30000));
    openChooser()->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([]
                            { return openChooser() == nullptr; },
                            30000));
    EXPECT_EQ (status(), atRest);
}

TEST_F (RunControl, AFolderDeletedAfterItsPreflightMakesStartOpenTheChooser)
{
    auto p = project ("gone");
    p.add ("a.wav", recipe (Signal::mono));
    main->setTargetFolder (p.root());
    ASSERT_TRUE (waitForStatus (filesReady));

    ASSERT_TRUE (p.root().deleteRecursively());
    press (startButton());
    ASSERT_TRUE (pumpUntil ([]
                            { return openChooser() != nullptr; },
                            30000));
    openChooser()->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([]
                            { return openChooser() == nullptr; },
                            30000));
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_EQ (status(), filesReady);
}

TEST_F (RunControl, StopDuringPreflightDropsItsLateMessages)
{
    auto p = project ("stop preflight");
    for (int i = 0; i < 3; ++i)
        p.add ("take" + juce::String (i) + ".wav", recipe (Signal::stereo));

    main->setTargetFolder (p.root());

    // The message thread is busy while the preflight posts everything up to its end.
    waitForWorkerWithoutTheLoop();
    pressNow (startButton());
    const juce::String stopped = "Preflight stopped. Click START to run preflight again.";
    EXPECT_EQ (status(), stopped);
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_FALSE (showFolderButton().isEnabled());
    EXPECT_EQ (dropZoneLook(), "initial");

    const auto stoppedText = access().terminalLines();
    ASSERT_GE (stoppedText.size(), 5);
    EXPECT_EQ (stoppedText[0], "");
    EXPECT_EQ (stoppedText[1], "");
    EXPECT_EQ (stoppedText.joinIntoString (" ").trim(), "Preflight stopped. Please select another target folder, or press START again.");
    EXPECT_EQ (stoppedText[stoppedText.size() - 1], "");
    EXPECT_EQ (stoppedText[stoppedText.size() - 2], "");

    pumpFor (300);
    EXPECT_EQ (status(), stopped);
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_EQ (access().terminalLines(), stoppedText);
    EXPECT_EQ (dropZoneLook(), "initial");
    snapshot ("preflight-stopped");

    // START runs a fresh preflight with the options locked, then processes without another press.
    auto* sampleRate = [&]() -> juce::Component*
    {
        for (auto* c : main->getChildren())
            if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
                return c;
        return nullptr;
    }();
    ASSERT_NE (sampleRate, nullptr);

    pressNow (startButton());
    EXPECT_EQ (status(), reading);
    EXPECT_EQ (startButton().getButtonText(), "STOP");
    EXPECT_FALSE (sampleRate->isEnabled());

    ASSERT_TRUE (pumpUntil ([&]
                            { return status() == "Processing...\n" || status().contains ("completed"); },
                            30000))
        << status();
    EXPECT_TRUE (sampleRate->isEnabled());
    waitForStatus ("3 output files completed successfully from 3 source files.");
}

TEST_F (RunControl, StartDuringAPreflightStartedByStartStopsIt)
{
    auto p = project ("locked");
    p.add ("a.wav", recipe (Signal::mono, 4.0));
    p.add ("b.wav", recipe (Signal::mono, 4.0));

    // A stopped preflight makes the next START a preflight for START.
    main->setTargetFolder (p.root());
    pressNow (startButton());
    pressNow (startButton());
    EXPECT_EQ (startButton().getButtonText(), "STOP");

    // The options are locked while this preflight runs.
    for (auto* c : access().optionControls())
        EXPECT_FALSE (c->isEnabled()) << c->getName();
    for (auto* c : access().dimmedControls())
        EXPECT_EQ (juce::roundToInt (c->getAlpha() * 255.0f), 115) << c->getName();
    snapshot ("options-locked");

    pressNow (startButton());
    EXPECT_EQ (status(), "Preflight stopped. Click START to run preflight again.");
    for (auto* c : access().optionControls())
        EXPECT_TRUE (c->isEnabled()) << c->getName();
    for (auto* c : access().dimmedControls())
        EXPECT_EQ (juce::roundToInt (c->getAlpha() * 255.0f), 255) << c->getName();

    pumpFor (500);
    EXPECT_EQ (status(), "Preflight stopped. Click START to run preflight again.");
    EXPECT_FALSE (p.file ("twl").exists());
}

TEST_F (RunControl, StopAfterTheRunHasEndedShowsItsCompletion)
{
    auto p = project ("stop run");
    for (int i = 0; i < 3; ++i)
        p.add ("take" + juce::String (i) + ".wav", recipe (Signal::dualMono));

    main->setTargetFolder (p.root());
    ASSERT_TRUE (waitForStatus (filesReady));

    pressNow (startButton());
    waitForWorkerWithoutTheLoop();   // the run posts everything up to its end meanwhile

    // The run has written every output and its log says "Process complete.": STOP has nothing
    // left to stop, and "Stopped." would hide a finished run. Its end is shown instead.
    pressNow (startButton());
    const juce::String completed = "3 output files completed successfully from 3 source files.";
    EXPECT_EQ (status(), completed);
    expectDialog (completed);
    EXPECT_TRUE (showFolderButton().isEnabled());
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_TRUE (access().terminalLines().contains ("Tamvox trimwell | Process complete."));

    // Nothing of it comes a second time.
    const auto shown = access().terminalLines();
    pumpFor (300);
    EXPECT_EQ (access().terminalLines(), shown);
    EXPECT_EQ (main->openDialogCount.load(), 1);
    confirmDialog();

    // The same files again, into a new folder.
    pressNow (startButton());
    EXPECT_EQ (status(), "Processing...\n");
    waitForStatus (completed);
    EXPECT_TRUE (p.file ("twl_2").isDirectory());
}

TEST_F (RunControl, ALongRunStoppedAtAThirdAndAtTwoThirdsEndsStopped)
{
    // Many tiny files: the run sends about eight log lines and a progress per file, faster than
    // one message each could be shown.
    auto p = project ("long run");
    AudioFileRecipe tiny;
    tiny.signal = Signal::mono;
    tiny.numSamples = 441;
    tiny.sampleRate = 44100.0;
    tiny.bitsPerSample = 16;
    const int numFiles = 450;
    for (int i = 0; i < numFiles; ++i)
        p.add ("Folder " + juce::String (i % 10) + "/take_" + juce::String (i).paddedLeft ('0', 3) + ".wav", tiny);

    // On screen, so that a pointer click reaches the window as a user's does; its X connection
    // served as the application serves it.
    const bool onScreen = testsupport::haveProgram ("xdotool");
    if (onScreen)
    {
        main->setTopLeftPosition (0, 0);
        main->addToDesktop (0);
        main->setVisible (true);
    }
    QueuedXEventsPump xEvents (*main);

    main->setTargetFolder (p.root());
    ASSERT_TRUE (waitForStatus (filesReady, 60000));

    // The run waits at the stop's file until the window has taken the press: it cannot end
    // before the click, however slow the machine is. How fast a click is answered is measured by
    // tools/WindowRunBench.
    RunHold hold;

    const std::pair<int, const char*> stops[] = { { numFiles / 3, "twl" }, { 2 * numFiles / 3, "twl_2" } };
    for (auto& [stopAt, folderName] : stops)
    {
        SCOPED_TRACE ("stopped at file " + juce::String (stopAt));
        hold.holdAt (stopAt);
        press (startButton());
        ASSERT_TRUE (pumpUntil ([&]
                                { return hold.reached(); },
                                60000))
            << status();
        // Everything of the files before it is on its way to the window.
        ASSERT_TRUE (pumpUntil ([&]
                                { return fileShown() == stopAt - 1; },
                                60000))
            << status();
        ASSERT_EQ (startButton().getButtonText(), "STOP");
        if (stopAt == numFiles / 3)
        {
            snapshot ("long-run-in-progress");
            // The background picture at another interface size, as the scaled surface draws it.
            testsupport::saveArtefact (main->createComponentSnapshot (main->getLocalBounds(), true, 0.75f), "run-long-run-in-progress-75.png");
        }

        // Pressed as a user presses it: a pointer click through the X server, from another thread
        // while the message loop runs on; without xdotool, a click through the message loop.
        std::thread click;
        if (onScreen)
        {
            const auto centre = startButton().getScreenBounds().getCentre();
            click = std::thread ([centre]
                                 { [[maybe_unused]] const int rc = std::system (("xdotool mousemove " + juce::String (centre.x) + " " + juce::String (centre.y) + " click 1").toRawUTF8()); });
        }
        else
        {
            startButton().triggerClick();
        }
        EXPECT_TRUE (pumpUntil ([&]
                                { return status() == stoppedStatus; },
                                60000))
            << "status \"" << status() << "\"";
        const auto shown = access().terminalLines();
        hold.release();
        if (click.joinable())
            click.join();

        // The run ends stopped where it was held, and nothing of it reaches the window after the
        // stop.
        const auto folder = p.file (folderName);
        EXPECT_TRUE (pumpUntil ([&]
                                { return lastLogLine (folder) == stopLine; },
                                60000))
            << "last log line \"" << lastLogLine (folder) << "\"";
        waitForRetiredWorkers();
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*.wav").size(), stopAt - 1);
        EXPECT_EQ (access().terminalLines(), shown);
        EXPECT_EQ (status(), stoppedStatus);
        EXPECT_EQ (main->openDialogCount.load(), 0);
        EXPECT_EQ (startButton().getButtonText(), "START");
    }
    snapshot ("long-run-stopped");
}

TEST_F (RunControl, AStopClickedAsTheRunEndsAgreesWithItsLog)
{
    // The click comes through the X server and is handed to the window by the pump at a chosen
    // moment: while the run is held after its last file, before it decides how it ends; after it
    // has ended, with its last messages still waiting in the loop; or after the loop has shown
    // them. The window says "Stopped." exactly when the log says the run was stopped.
    enum class Moment
    {
        beforeTheRunDecides,
        afterItEndedBeforeItsMessages,
        afterItsMessages
    };
    struct Case
    {
        const char* name;
        Moment moment;
        bool endsStopped;
    };
    const Case cases[] = {
        { "before the run decides", Moment::beforeTheRunDecides, true },
        { "after it ended, before its messages", Moment::afterItEndedBeforeItsMessages, false },
        { "after its messages", Moment::afterItsMessages, false },
    };

    auto p = project ("run end");
    const int numFiles = 3;
    for (int i = 0; i < numFiles; ++i)
        p.add ("take" + juce::String (i) + ".wav", recipe (Signal::dualMono));

    main->setTopLeftPosition (0, 0);
    main->addToDesktop (0);
    main->setVisible (true);
    serverClicks::ClickSender sender;
    ASSERT_TRUE (sender.isConnected());
    QueuedXEventsPump xEvents (*main);
    const auto connections = QueuedXEventsPump::findXConnections();
    ASSERT_FALSE (connections.empty());

    main->setTargetFolder (p.root());
    ASSERT_TRUE (waitForStatus (filesReady));

    const juce::String completed = "3 output files completed successfully from 3 source files.";
    const auto startCentre = startButton().getBounds().getCentre();
    RunHold hold;
    int run = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = p.file (++run == 1 ? juce::String ("twl") : "twl_" + juce::String (run));

        if (c.moment == Moment::beforeTheRunDecides)
            hold.holdAt (numFiles + 1);

        pressNow (startButton());
        ASSERT_EQ (status(), "Processing...\n");

        // Sends the click and hands it to the window before the loop runs anything else.
        const auto clickNow = [&]
        {
            sender.click (*main, startCentre);
            ASSERT_TRUE (serverClicks::anyReadable (connections, 30000));
            xEvents.serveNow();
        };

        switch (c.moment)
        {
            case Moment::beforeTheRunDecides:
                ASSERT_TRUE (pumpUntil ([&]
                                        { return hold.reached(); },
                                        60000));
                clickNow();
                EXPECT_EQ (status(), stoppedStatus);
                hold.release();
                break;

            case Moment::afterItEndedBeforeItsMessages:
                waitForWorkerWithoutTheLoop();
                clickNow();
                // The press itself showed the run's end.
                EXPECT_EQ (status(), completed);
                break;

            case Moment::afterItsMessages:
                ASSERT_TRUE (waitForStatus (completed));
                // The completion dialog lies over the window and takes the click: no new run.
                clickNow();
                break;
        }

        ASSERT_TRUE (pumpUntil ([&]
                                { return lastLogLine (folder).isNotEmpty() && lastLogLine (folder).startsWith ("Tamvox trimwell | Process "); },
                                60000))
            << lastLogLine (folder);
        waitForRetiredWorkers();

        EXPECT_EQ (lastLogLine (folder), c.endsStopped ? stopLine : completeLine);
        EXPECT_EQ (status(), c.endsStopped ? stoppedStatus : completed);
        EXPECT_EQ (main->openDialogCount.load(), c.endsStopped ? 0 : 1);
        EXPECT_EQ (startButton().getButtonText(), "START");
        EXPECT_EQ (access().worker(), nullptr);
        EXPECT_FALSE (p.file ("twl_" + juce::String (run + 1)).exists());
        // Every file was handled either way.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*.wav").size(), numFiles);
        EXPECT_EQ (access().terminalLines().contains (completeLine), ! c.endsStopped);

        if (! c.endsStopped)
            confirmDialog();
    }
}

TEST_F (RunControl, ANewFolderDuringProcessingReplacesTheRun)
{
    auto a = project ("first");
    for (int i = 0; i < 3; ++i)
        a.add ("a" + juce::String (i) + ".wav", recipe (Signal::mono));
    auto b = project ("second");
    b.add ("b.wav", recipe (Signal::mono));

    main->setTargetFolder (a.root());
    ASSERT_TRUE (waitForStatus (filesReady));
    pressNow (startButton());
    waitForWorkerWithoutTheLoop();

    main->setTargetFolder (b.root());
    EXPECT_EQ (status(), reading);
    EXPECT_FALSE (showFolderButton().isEnabled());
    ASSERT_TRUE (waitForStatus (filesReady));
    EXPECT_FALSE (showFolderButton().isEnabled());

    // Nothing of the replaced run arrived: no completion dialog, none of its log lines.
    pumpFor (200);
    EXPECT_EQ (main->openDialogCount.load(), 0);
    EXPECT_FALSE (access().terminalLines().contains ("Tamvox trimwell run log"));
    EXPECT_EQ (status(), filesReady);

    // START processes the new folder's one file.
    press (startButton());
    waitForStatus ("1 output file completed successfully from 1 source file.");
    EXPECT_TRUE (b.file ("twl").isDirectory());
}

TEST_F (RunControl, ProgressTexts)
{
    // The handlers themselves, as the workers' messages reach them: below two files the divisor
    // is 1, so one file of one fills the bar.
    struct Case
    {
        int done, total;
        double progress;
    };
    const Case cases[] = { { 0, 0, 0.0 }, { 1, 0, 1.0 }, { 1, 1, 1.0 }, { 1, 4, 0.25 }, { 3, 6, 0.5 }, { 6, 6, 1.0 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.done) + " of " + juce::String (c.total));
        access().preflightProgress (c.done, c.total);
        EXPECT_EQ (status(), "Reading the selected folder\n");
        EXPECT_DOUBLE_EQ (access().progress(), c.progress);

        access().scanProgress (c.done, c.total, "take 7.wav");
        EXPECT_EQ (status(), "Processing file " + juce::String (c.done) + " out of " + juce::String (c.total) + "\nName: take 7.wav");
        EXPECT_DOUBLE_EQ (access().progress(), c.progress);
    }

    // A real run: every progress text seen on the way names the file with its number.
    auto p = project ("progress");
    for (int i = 1; i <= 6; ++i)
        p.add ("f" + juce::String (i) + ".wav", recipe (Signal::stereo, 8.0));

    juce::StringArray seen;
    const auto record = [&]
    {
        seen.addIfNotAlreadyThere (status());
        return false;
    };

    main->setTargetFolder (p.root());
    pumpUntil ([&]
               { record(); return status() == filesReady; },
               60000);
    press (startButton());
    pumpUntil ([&]
               { record(); return status().contains ("completed"); },
               60000);
    EXPECT_EQ (status(), "6 output files completed successfully from 6 source files.");

    for (auto& s : seen)
    {
        if (! s.startsWith ("Processing file "))
            continue;
        const int done = s.fromFirstOccurrenceOf ("Processing file ", false, false).getIntValue();
        EXPECT_EQ (s, "Processing file " + juce::String (done) + " out of 6\nName: f" + juce::String (done) + ".wav");
    }
}

TEST_F (RunControl, PreflightOutcomes)
{
    // No supported file: START stays enabled and runs a preflight that finds nothing again.
    auto none = project ("none");
    none.addText ("notes.txt", "no audio");
    main->setTargetFolder (none.root());
    ASSERT_TRUE (waitForStatus ("No supported audio files found."));
    EXPECT_TRUE (startButton().isEnabled());
    pressNow (startButton());
    EXPECT_EQ (status(), reading);
    ASSERT_TRUE (waitForStatus ("No supported audio files found."));
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_FALSE (none.file ("twl").exists());
    snapshot ("no-files");

    // A file the checks refuse blocks START.
    auto bad = project ("bad");
    bad.add ("good.wav", recipe (Signal::mono));
    bad.addText ("broken.wav", "RIFF but not really");
    main->setTargetFolder (bad.root());
    ASSERT_TRUE (waitForStatus ("Cannot start: resolve the file or output-setting errors shown in preflight."));
    EXPECT_FALSE (startButton().isEnabled());
    EXPECT_EQ (dropZoneLook(), "ready");
    snapshot ("blocked");
    pressNow (startButton());
    pumpFor (100);
    EXPECT_FALSE (bad.file ("twl").exists());

    // Without it, the same folder is ready.
    bad.file ("broken.wav").deleteFile();
    main->setTargetFolder (bad.root());
    ASSERT_TRUE (waitForStatus (filesReady));
    EXPECT_TRUE (startButton().isEnabled());
}

TEST_F (RunControl, RefusedRuns)
{
    // A file deleted after the preflight: the run is refused before anything is created.
    auto p = project ("refused");
    p.add ("a.wav", recipe (Signal::mono));
    p.add ("b.wav", recipe (Signal::mono));
    main->setTargetFolder (p.root());
    ASSERT_TRUE (waitForStatus (filesReady));

    p.file ("b.wav").deleteFile();
    press (startButton());
    ASSERT_TRUE (waitForStatus ("Processing unsuccessful"));
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_TRUE (startButton().isEnabled());
    EXPECT_FALSE (showFolderButton().isEnabled());
    EXPECT_FALSE (p.file ("twl").exists());
    ASSERT_NE (dialog(), nullptr);
    EXPECT_TRUE (dialog()->message.getText().startsWith ("b.wav: ")) << dialog()->message.getText();
    expectDialog (dialog()->message.getText());
    snapshot ("refused");
    confirmDialog();
    EXPECT_EQ (dropZoneLook(), "ready");

    // A target so deep that "twl/Mono Files" passes the system's path limit while the sources fit.
    const auto deep = testsupport::makeFolderWithPathLength (scratch / "deep", 4085);
    ASSERT_TRUE (deep.isDirectory());
    ProjectFolder d (deep);
    d.add ("a.wav", recipe (Signal::mono));
    main->setTargetFolder (deep);
    ASSERT_TRUE (waitForStatus (filesReady));
    press (startButton());
    ASSERT_TRUE (waitForStatus ("Could not create output folder."));
    expectDialog ("Could not create the output folder: the output's path is too long for the file system.\n\nPlease check folder permissions, disk access, or whether the folder is locked by another app.");
    snapshot ("output-folder-refused");
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_FALSE (showFolderButton().isEnabled());
}

TEST_F (RunControl, AFolderThatVanishesDuringAPreflightForStartReturnsToRest)
{
    auto p = project ("vanishing");
    p.add ("a.wav", recipe (Signal::mono));

    // A stopped preflight makes the next START a preflight for START.
    main->setTargetFolder (p.root());
    pressNow (startButton());
    pressNow (startButton());
    EXPECT_EQ (startButton().getButtonText(), "STOP");

    // The preflight finishes with files while the message thread is busy; then the folder goes.
    waitForWorkerWithoutTheLoop();
    ASSERT_TRUE (p.root().deleteRecursively());

    ASSERT_TRUE (waitForStatus (atRest));
    EXPECT_EQ (startButton().getButtonText(), "START");
    EXPECT_TRUE (startButton().isEnabled());
    EXPECT_FALSE (showFolderButton().isEnabled());
    EXPECT_EQ (dropZoneLook(), "initial");
    snapshot ("vanished");
}

TEST_F (RunControl, ManyQuickRestartsEndInOneCleanPreflight)
{
    auto p = project ("restarts");
    for (int i = 0; i < 4; ++i)
        p.add ("t" + juce::String (i) + ".wav", recipe (Signal::stereo, 2.0));

    for (int i = 0; i < 8; ++i)
    {
        main->setTargetFolder (p.root());
        pumpFor (3);
    }
    ASSERT_TRUE (waitForStatus (filesReady));
    press (startButton());
    waitForStatus ("4 output files completed successfully from 4 source files.");
}

TEST_F (RunControl, ClosingDuringARunLeavesOnlyCompleteOutputs)
{
    auto p = project ("closing");
    for (int i = 0; i < 8; ++i)
        p.add ("take" + juce::String (i) + ".wav", recipe (Signal::dualMono, 6.0));
    testsupport::SourceSnapshot sources (p.root());

    main->setTargetFolder (p.root());
    ASSERT_TRUE (waitForStatus (filesReady));
    press (startButton());
    // Progress shows its latest value once a frame, so file 2 itself may never be on screen.
    ASSERT_TRUE (pumpUntil ([&]
                            { return fileShown() >= 2; },
                            30000))
        << status();

    // Closing waits for the worker; whatever it wrote is whole.
    main.reset();

    sources.expectUnchanged();
    for (auto& path : testsupport::listFilesBelow (p.root()))
        EXPECT_FALSE (path.containsIgnoreCase ("temp")) << path;

    for (auto& f : p.file ("twl").findChildFiles (juce::File::findFiles, true, "*.wav"))
    {
        double rate = 0;
        auto buffer = testsupport::readWithJuce (f, &rate);
        EXPECT_EQ (buffer.getNumSamples(), 6 * 48000) << f.getFullPathName();
    }

    // Closing during a preflight returns too.
    main = std::make_unique<MainComponent>();
    main->setTargetFolder (p.root());
    pumpFor (5);
    main.reset();
}

TEST_F (RunControl, OptionsChangedDuringAPreflightMakeStartRefreshIt)
{
    auto p = project ("changed");
    p.add ("a.wav", recipe (Signal::mono));
    p.addText ("broken.wav", "not audio");

    // The change lands while the preflight runs; it wins even over the blocking error.
    main->setTargetFolder (p.root());
    access().sampleRate().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (waitForStatus ("Settings changed during preflight. Click START to refresh and process."));
    EXPECT_TRUE (startButton().isEnabled());
    EXPECT_EQ (dropZoneLook(), "ready");
    snapshot ("settings-changed-during-preflight");

    // START refreshes the preflight, which now finds the error and blocks.
    press (startButton());
    ASSERT_TRUE (waitForStatus ("Cannot start: resolve the file or output-setting errors shown in preflight."));
    EXPECT_FALSE (startButton().isEnabled());

    // An option change unblocks START; without the broken file the refresh goes on into processing
    // with the new options (44.1 kHz).
    p.file ("broken.wav").deleteFile();
    access().sampleRate().setSelectedId (3, juce::sendNotificationSync);
    access().sampleRate().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (startButton().isEnabled());
    EXPECT_EQ (status(), "Settings changed. Click START to refresh preflight and process.");
    press (startButton());
    ASSERT_TRUE (waitForStatus ("1 output file completed successfully from 1 source file."));

    double rate = 0;
    testsupport::readWithJuce (p.file ("twl/Mono Files/a.wav"), &rate);
    EXPECT_EQ (rate, 44100.0);
}
