// What the window shows of an output whose publish failed: the file's block from a real run, with
// the reason on the line after its decision (screenshot in the build folder).

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/platform/HeldFolder.h"
#include "mainwindow/MainComponent.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/gui/support/Artefacts.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

struct MainComponentTestAccess
{
    MainComponent& m;

    RichTerminal& terminal() { return m.terminal; }
    void logLines (const juce::StringArray& lines) { m.handleScanLogLines (lines); }
};

TEST (FailedOutputBlock, TheReasonFollowsTheDecisionInTheTerminal)
{
    // The dual-mono file's name is taken by another program right before its publish.
    testsupport::ScratchFolder scratch;
    testsupport::ProjectFolder project (scratch.path());
    testsupport::AudioFileRecipe dual;
    dual.signal = testsupport::Signal::dualMono;
    const auto a = project.add ("Kick.wav");
    const auto d = project.add ("Overheads.wav", dual);

    setBeforePublishHook ([] (const juce::File& folder, const juce::String& name)
                          {
        if (name == "Overheads.wav")
            childFileLiterally (folder, name).replaceWithText ("someone else's file");

        return 0; });
    const auto r = testsupport::runProcessing (scratch.path(), { a, d }, ScanSettings());
    setBeforePublishHook ({});
    ASSERT_TRUE (r.ended);
    ASSERT_TRUE (r.lines.contains ("Error: a file of that name already exists"));

    MainComponent main;
    finishStartupSplash (main);
    MainComponentTestAccess access { main };
    access.logLines (r.lines);

    juce::StringArray shown;

    for (const auto& line : access.terminal().getLines())
    {
        juce::String text;

        for (const auto& run : line)
            text << run.text;

        shown.add (text);
    }

    const int decision = shown.indexOf ("Decision: Dual mono -> Conversion FAILED");
    ASSERT_GE (decision, 0);
    EXPECT_EQ (shown[decision + 1], "Error: a file of that name already exists");

    auto shot = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (testsupport::saveArtefact (shot, "terminal-failed-output-block.png"));
}
