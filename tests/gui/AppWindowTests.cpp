// The real program on the X display: it starts with an empty config folder, shows its window
// with the content at 1128 x 840 below the menu bar, paints the fixed panels and outlines, and
// ends cleanly on SIGINT. The screenshot stays in the build folder. It writes its options file
// shortly after start-up, and clamps stored values out of range on the next start.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/TestSupport.h"
#include "tests/gui/support/ChildProcess.h"
#include "tests/gui/support/Artefacts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::capture;
using testsupport::waitForExit;

namespace
{
pid_t startApp (const juce::File& configHome)
{
    const auto test = getpid();
    auto pid = fork();
    if (pid == 0)
    {
        testsupport::endWithTest (test);
        setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
        execl (TRIMWELL_APP_BINARY, TRIMWELL_APP_BINARY, (char*) nullptr);
        _exit (127);
    }
    return pid;
}

/** Finds the program's visible main window; returns its X id, or "" when the deadline passes. */
juce::String findWindow (pid_t pid, int deadlineMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        auto ids = capture ("xdotool search --all --onlyvisible --pid " + juce::String (pid) + " --name '^trimwell$' 2>/dev/null");
        if (ids.isNotEmpty())
            return ids.upToFirstOccurrenceOf ("\n", false, false).trim();
        juce::Thread::sleep (100);
    }
    return {};
}

juce::String field (const juce::String& shell, const juce::String& key)
{
    for (auto& line : juce::StringArray::fromLines (shell))
        if (line.startsWith (key + "="))
            return line.fromFirstOccurrenceOf ("=", false, false);
    return {};
}
}   // namespace

TEST (AppWindow, ShowsTheDesignAndQuitsCleanlyOnInterrupt)
{
    for (auto* program : { "xdotool", "import" })
        if (! testsupport::haveProgram (program))
            GTEST_SKIP() << program << " is missing";

    testsupport::ScratchFolder config;
    auto pid = startApp (config.path());
    ASSERT_GT (pid, 0);

    auto id = findWindow (pid, 20000);
    if (id.isEmpty())
    {
        kill (pid, SIGKILL);
        waitForExit (pid, 5000);
        FAIL() << "no trimwell window appeared";
    }

    // Content pixels: design coordinates below the menu bar, at 100 percent.
    struct Probe
    {
        const char* what;
        int x, y;
        juce::uint32 rgb;
    };
    const Probe probes[] = {
        { "status panel outline, left", 49, 756, 0xd366ac },
        { "status panel outline, right", 382, 756, 0xd366ac },
        { "status panel fill", 56, 740, 0x000000 },
        { "terminal panel outline, left", 433, 420, 0x4c4c4c },
        { "terminal panel outline, top", 756, 49, 0x4c4c4c },
        { "terminal panel fill", 756, 420, 0x000000 },
        { "START outline, left", 49, 624, 0xffffff },
        { "START outline, top", 120, 601, 0xffffff },
    };

    // A slow or loaded machine may show the window before it has its size or its first frame:
    // take screenshots until the window is complete, up to a deadline, and judge the last one.
    int width = 0, height = 0, menuBar = 0;
    juce::Image image;
    const auto painted = [&]
    {
        for (auto& p : probes)
            if ((image.getPixelAt (p.x, menuBar + p.y).getARGB() & 0xffffff) != p.rgb)
                return false;
        return true;
    };

    for (auto end = juce::Time::getMillisecondCounter() + 30000u;;)
    {
        juce::Thread::sleep (500);
        auto geometry = capture ("xdotool getwindowgeometry --shell " + id);
        width = field (geometry, "WIDTH").getIntValue();
        height = field (geometry, "HEIGHT").getIntValue();
        menuBar = height - 840;
        image = {};
        if (width == 1128 && menuBar == 28)
            image = testsupport::importArtefact ("import -window " + id, "trimwell-window.png");
        if ((image.isValid() && image.getWidth() == width && image.getHeight() == height && painted())
            || juce::Time::getMillisecondCounter() > end)
            break;
    }

    EXPECT_EQ (width, 1128);
    EXPECT_EQ (menuBar, 28) << "window height " << height;

    kill (pid, SIGINT);
    auto status = waitForExit (pid, 15000);
    if (status == -1)
    {
        kill (pid, SIGKILL);
        waitForExit (pid, 5000);
    }
    EXPECT_NE (status, -1) << "no exit within the deadline after SIGINT";
    EXPECT_TRUE (status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0) << "wait status " << status;

    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 1128);
    ASSERT_EQ (image.getHeight(), height);

    for (auto& p : probes)
        EXPECT_EQ (image.getPixelAt (p.x, menuBar + p.y).getARGB() & 0xffffff, p.rgb) << p.what;
}

namespace
{
juce::File optionsFile (const juce::File& configHome)
{
    return configHome.getChildFile ("Tamvox").getChildFile ("trimwell.settings");
}

/** The options file's keys and value texts in file order; empty when missing or unreadable. */
juce::StringPairArray readOptions (const juce::File& file, juce::StringArray& keys)
{
    juce::StringPairArray values;
    keys.clear();
    if (auto doc = juce::parseXMLIfTagMatches (file, "PROPERTIES"))
        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
        {
            keys.add (e->getStringAttribute ("name"));
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
        }
    return values;
}

/** Starts the program, waits for its window and then for the options file to hold these values
    (until a deadline only a hang reaches), quits it by SIGINT; returns the file's keys and values as the program left them.
*/
juce::StringPairArray runUntilOptionsWritten (const juce::File& configHome, const juce::StringPairArray& wanted,
                                              juce::StringArray& keys, bool& sawThemInTime)
{
    auto pid = startApp (configHome);
    EXPECT_GT (pid, 0);
    auto id = findWindow (pid, 20000);
    EXPECT_TRUE (id.isNotEmpty()) << "no trimwell window appeared";

    sawThemInTime = false;
    for (auto end = juce::Time::getMillisecondCounter() + 30000u; juce::Time::getMillisecondCounter() < end;)
    {
        auto values = readOptions (optionsFile (configHome), keys);
        bool all = keys.size() == 18;
        for (auto& key : wanted.getAllKeys())
            all = all && values[key] == wanted[key];
        if (all)
        {
            sawThemInTime = true;
            break;
        }
        juce::Thread::sleep (50);
    }

    kill (pid, SIGINT);
    auto status = waitForExit (pid, 15000);
    if (status == -1)
    {
        kill (pid, SIGKILL);
        waitForExit (pid, 5000);
    }
    EXPECT_TRUE (status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0) << "wait status " << status;
    return readOptions (optionsFile (configHome), keys);
}

const juce::StringArray optionKeys { "sampleRateId", "bitDepthId", "prefixSequential", "skipEmptyAndDup",
                                     "keepSameFolder", "normaliseOn", "normaliseTargetDb", "corrThreshold",
                                     "midSideTrigger", "chunkSeconds", "pannedMonoMaxDiffDb", "appendMono",
                                     "detectDupEmpty", "detectClipped", "includeSubfolders",
                                     "preserveOriginalFormat", "joinLRMonoPairs", "stripSilentStereoSide" };
}   // namespace

TEST (AppWindow, WritesItsOptionsAndClampsThemOnTheNextStart)
{
    if (! testsupport::haveProgram ("xdotool"))
        GTEST_SKIP() << "xdotool is missing";

    testsupport::ScratchFolder config;

    // An empty config folder: the defaults, all 18 keys in order, shortly after start-up.
    const juce::StringArray defaultTexts { "1", "1", "0", "1", "0", "0", "-3.0", "0.99", "-50.0", "3.0", "0.0",
                                           "0", "1", "1", "1", "1", "0", "0" };
    juce::StringPairArray defaults;
    for (int i = 0; i < optionKeys.size(); ++i)
        defaults.set (optionKeys[i], defaultTexts[i]);

    juce::StringArray keys;
    bool inTime = false;
    auto written = runUntilOptionsWritten (config.path(), defaults, keys, inTime);
    EXPECT_TRUE (inTime) << "the options file never held the defaults";
    EXPECT_EQ (keys, optionKeys);
    EXPECT_EQ (written, defaults);

    // Values out of range: clamped on the next start and written back clamped.
    juce::XmlElement doc ("PROPERTIES");
    const std::pair<const char*, const char*> stored[] = {
        { "sampleRateId", "7" }, { "bitDepthId", "9" }, { "normaliseTargetDb", "5" }, { "corrThreshold", "0.2" }, { "midSideTrigger", "-200" }, { "chunkSeconds", "50" }, { "pannedMonoMaxDiffDb", "30" }
    };
    for (auto& [key, value] : stored)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }
    ASSERT_TRUE (doc.writeTo (optionsFile (config.path())));

    auto clamped = defaults;
    clamped.set ("sampleRateId", "6");
    clamped.set ("bitDepthId", "4");
    clamped.set ("normaliseTargetDb", "0.0");
    clamped.set ("corrThreshold", "0.5");
    clamped.set ("midSideTrigger", "-90.0");
    clamped.set ("chunkSeconds", "10.0");
    clamped.set ("pannedMonoMaxDiffDb", "24.0");

    written = runUntilOptionsWritten (config.path(), clamped, keys, inTime);
    EXPECT_TRUE (inTime) << "the clamped options were never written back";
    EXPECT_EQ (keys, optionKeys);
    EXPECT_EQ (written, clamped);
}
