// The real program on the X display, driven as a user would with xdotool: Ctrl+O, the path typed
// into the folder chooser, a preflight that a damaged file blocks, the folder chosen again without
// it, START, the completion dialog, SHOW FOLDER and an interrupt. Then the disk is checked: the
// outputs, a run log that agrees with them, and every source untouched. The program's standard
// output is a pipe nobody reads, as when it is started from a closed terminal. The screenshots of
// every step stay in the build folder.
//
// No pause orders the input: each step waits for what the user would wait for (a window, the
// keyboard focus, a list or a picture that has come to rest), with deadlines only a hang reaches.
// Input sent in one xdotool call reaches the program in the order sent.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/ContainerFixtures.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/gui/support/ChildProcess.h"
#include "tests/gui/support/Artefacts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::AudioFileRecipe;
using testsupport::Signal;

using testsupport::capture;
using testsupport::waitForExit;

namespace
{
constexpr int menuBarHeight = 28;

// Far beyond what any step takes, even on a loaded machine: only a hang reaches it.
constexpr int patienceMs = 60000;

bool waitUntil (const std::function<bool()>& done, int timeoutMs, int stepMs = 100)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (stepMs);
    }
    return true;
}

juce::String field (const juce::String& shell, const juce::String& key)
{
    for (auto& line : juce::StringArray::fromLines (shell))
        if (line.startsWith (key + "="))
            return line.fromFirstOccurrenceOf ("=", false, false);
    return {};
}

/** A visible window of the process with this exact title, or "". */
juce::String findWindow (pid_t pid, const juce::String& title, int timeoutMs)
{
    juce::String id;
    waitUntil ([&]
               {
                   id = capture ("xdotool search --all --onlyvisible --pid " + juce::String (pid) + " --name '^" + title + "$' 2>/dev/null")
                            .upToFirstOccurrenceOf ("\n", false, false)
                            .trim();
                   return id.isNotEmpty(); },
               timeoutMs);
    return id;
}

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf (const juce::String& window)
{
    auto shell = capture ("xdotool getwindowgeometry --shell " + window);
    return { field (shell, "X").getIntValue(), field (shell, "Y").getIntValue(), field (shell, "WIDTH").getIntValue(),
             field (shell, "HEIGHT").getIntValue() };
}

void xdotool (const juce::String& arguments)
{
    testsupport::runCommand ("xdotool " + arguments + " >/dev/null 2>&1");
}

/** Waits until the window has the keyboard focus, so that keys sent afterwards reach it. */
bool waitForFocus (const juce::String& window)
{
    return waitUntil ([&]
                      { return capture ("xdotool getwindowfocus 2>/dev/null").trim() == window; },
                      patienceMs, 20);
}

/** xdotool's arguments that click the chooser's file box (above the buttons, as in the layout of
    JUCE's chooser), select its text and type the given text in its place.
*/
juce::String clickFileBoxAndType (const Geometry& chooser, const juce::String& text)
{
    return "mousemove " + juce::String (chooser.x + chooser.width / 2) + " " + juce::String (chooser.y + chooser.height - 65)
           + " click 1 key --clearmodifiers ctrl+a type --delay 20 " + text.quoted ('\'');
}

/** Clicks the chooser's button at the bottom right ("Open" or "Save"). */
void clickChoosersAction (const Geometry& chooser)
{
    xdotool ("mousemove " + juce::String (chooser.x + chooser.width - 57) + " " + juce::String (chooser.y + chooser.height - 25) + " click 1");
}

/** Whether the chooser's list shows a row: light pixels (a name, an icon) in its upper part, below
    the path box.
*/
bool listShowsARow (const juce::Image& chooser)
{
    if (! chooser.isValid())
        return false;
    int light = 0;
    for (int y = chooser.getHeight() * 17 / 100; y < chooser.getHeight() * 35 / 100; ++y)
        for (int x = chooser.getWidth() / 20; x < chooser.getWidth() * 19 / 20; ++x)
        {
            const auto c = chooser.getPixelAt (x, y);
            light += c.getRed() + c.getGreen() + c.getBlue() > 450 ? 1 : 0;
        }
    return light > 20;
}

//==============================================================================
/** The program, started with its own options folder, a stub xdg-open first on PATH, the scratch
    folder as working folder, any further variables given, and its standard output a pipe that is
    already closed for reading.
*/
struct RunningApp
{
    RunningApp (const juce::File& configHome, const juce::File& stubBin, const juce::File& workingFolder,
                const juce::StringPairArray& environment = {})
    {
        int fds[2] = { -1, -1 };
        if (pipe (fds) != 0)
            return;

        const auto test = getpid();
        pid = fork();
        if (pid == 0)
        {
            testsupport::endWithTest (test);
            dup2 (fds[1], STDOUT_FILENO);
            close (fds[0]);
            close (fds[1]);
            setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
            setenv ("PATH", (stubBin.getFullPathName() + ":" + juce::String (std::getenv ("PATH"))).toRawUTF8(), 1);
            for (auto& key : environment.getAllKeys())
                setenv (key.toRawUTF8(), environment[key].toRawUTF8(), 1);
            if (chdir (workingFolder.getFullPathName().toRawUTF8()) != 0)
                _exit (126);
            execl (TRIMWELL_APP_BINARY, TRIMWELL_APP_BINARY, (char*) nullptr);
            _exit (127);
        }

        close (fds[0]);
        close (fds[1]);
    }

    ~RunningApp()
    {
        if (pid > 0 && ! ended)
        {
            kill (pid, SIGKILL);
            waitForExit (pid, 5000);
        }
    }

    /** Sends SIGINT and returns the wait status, or -1 when it does not end in time. */
    int interrupt()
    {
        kill (pid, SIGINT);
        auto status = waitForExit (pid, 20000);
        ended = status != -1;
        return status;
    }

    bool isRunning() const { return pid > 0 && ! ended && kill (pid, 0) == 0 && waitpid (pid, nullptr, WNOHANG) == 0; }

    pid_t pid = -1;
    bool ended = false;
};

/** A picture of the window as the screen shows it, not kept; invalid when it cannot be taken. */
juce::Image grab (const juce::String& window)
{
    auto tmp = juce::File::createTempFile (".png");
    juce::Image image;
    if (testsupport::runCommand ("import -window " + window + " '" + tmp.getFullPathName() + "'") == 0)
        image = juce::ImageFileFormat::loadFrom (tmp);
    tmp.deleteFile();
    return image;
}

/** Whether most of the picture is drawn: a window shows black until it paints. */
bool mostlyDrawn (const juce::Image& image)
{
    if (! image.isValid())
        return false;
    int drawn = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            drawn += (image.getPixelAt (x, y).getARGB() & 0xffffff) != 0 ? 1 : 0;
    return drawn > image.getWidth() * image.getHeight() / 2;
}

/** Screenshots of the main window, named by step; pixel probes in design coordinates. */
struct Screen
{
    juce::String window;
    int step = 0;
    juce::Image last;

    juce::Image take (const juce::String& name)
    {
        last = testsupport::importArtefact ("import -window " + window,
                                            "e2e-" + juce::String (++step).paddedLeft ('0', 2) + "-" + name + ".png");
        return last;
    }

    /** Keeps a picture of the window once it has come to rest: two looks in a row the same (the
        fades of the step before are over). Takes it anyway when it never rests.
    */
    juce::Image takeAtRest (const juce::String& name)
    {
        juce::Image before = peek();
        waitUntil ([&]
                   {
                       auto now = peek();
                       const bool same = sameImage (now, before);
                       before = now;
                       return same; },
                   patienceMs, 50);
        return take (name);
    }

    /** The drop zone's inside (design coordinates), where its prompt shows. */
    static juce::Image dropZoneOf (const juce::Image& image)
    {
        const juce::Rectangle<int> inside (60, 170 + menuBarHeight, 312, 122);
        if (! image.isValid() || ! image.getBounds().contains (inside))
            return {};
        return image.getClippedImage (inside).createCopy();
    }

    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    /** A quick look without keeping the picture. */
    juce::Image peek() { return grab (window); }

    static juce::uint32 rgb (const juce::Image& image, int x, int y)
    {
        if (! image.isValid() || y + menuBarHeight >= image.getHeight() || x >= image.getWidth())
            return 0xfffffffu;
        return image.getPixelAt (x, y + menuBarHeight).getARGB() & 0xffffffu;
    }

    /** Clicks a point of the design canvas (100 percent). */
    void click (int x, int y) const
    {
        xdotool ("mousemove --window " + window + " " + juce::String (x) + " " + juce::String (y + menuBarHeight) + " click 1");
    }
};

// START's outline: white while it is enabled.
constexpr int startOutlineX = 49, startOutlineY = 624;

/** Once the chooser window has the keyboard focus, clicks its file box and replaces its text by
    typing. Returns false when the chooser never gets the focus.
*/
bool typeIntoFileBox (const juce::String& chooser, const juce::String& text)
{
    if (! waitForFocus (chooser))
        return false;
    xdotool (clickFileBoxAndType (geometryOf (chooser), text));
    return true;
}

/** Every entry below the folder with each file's size, hidden ones included. */
juce::StringArray treeOf (const juce::File& folder)
{
    juce::StringArray tree;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        tree.add (f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : " " + juce::String (f.getSize())));
    }
    tree.sort (false);
    return tree;
}

/** Near-white pixels of the interface-size button's icon, in the canvas's bottom-right corner: it
    shows once the start-up sequence is over.
*/
int sizeIconInk (const juce::Image& image)
{
    int ink = 0;
    for (int y = 806; y < 834; ++y)
        for (int x = 1092; x < 1120; ++x)
        {
            const auto c = Screen::rgb (image, x, y);
            ink += ((c >> 16) & 0xff) > 150 && ((c >> 8) & 0xff) > 150 && (c & 0xff) > 150 && c != 0xfffffffu ? 1 : 0;
        }
    return ink;
}

/** Finds the program's window and waits until its start-up is over: START's outline white, the
    splash gone and the interface-size button shown.
*/
::testing::AssertionResult waitForWindowAtRest (const RunningApp& app, Screen& screen)
{
    screen.window = findWindow (app.pid, "trimwell", patienceMs);
    if (screen.window.isEmpty())
        return ::testing::AssertionFailure() << "no trimwell window appeared";

    if (! waitUntil ([&]
                     {
                         const auto image = screen.peek();
                         return Screen::rgb (image, startOutlineX, startOutlineY) == 0xffffff && sizeIconInk (image) > 20; },
                     patienceMs))
        return ::testing::AssertionFailure() << "the window never came to rest";

    return ::testing::AssertionSuccess();
}

/** Presses Ctrl+O until the folder chooser shows; its window, or "" when none came. */
juce::String openFolderChooser (RunningApp& app, const Screen& screen)
{
    // A loaded machine may take the key before the window has the focus: press again until the
    // chooser shows.
    juce::String chooser;
    for (int attempt = 0; attempt < 4 && chooser.isEmpty(); ++attempt)
    {
        xdotool ("windowfocus --sync " + screen.window);
        xdotool ("key --clearmodifiers ctrl+o");
        chooser = findWindow (app.pid, "Choose project root", 8000);
    }
    return chooser;
}

/** Opens the chooser with Ctrl+O, types the folder's path into its file box and confirms. */
::testing::AssertionResult chooseWithTheChooser (RunningApp& app, Screen& screen, const juce::File& folder, const juce::String& name)
{
    const auto chooser = openFolderChooser (app, screen);
    if (chooser.isEmpty())
        return ::testing::AssertionFailure() << "no chooser after Ctrl+O";

    // The path typed into the file box, then "Open": the folder typed is the one chosen. xdotool
    // types letters outside ASCII through a borrowed key, which a loaded machine now and then
    // loses: when the chooser is still open after "Open", the path is typed again.
    const auto g = geometryOf (chooser);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (! typeIntoFileBox (chooser, folder.getFullPathName()))
            return ::testing::AssertionFailure() << "the chooser never got the keyboard focus";

        if (attempt == 0)
        {
            testsupport::importArtefact ("import -window root",
                                         "e2e-" + juce::String (++screen.step).paddedLeft ('0', 2) + "-" + name + ".png");
        }
        clickChoosersAction (g);

        if (waitUntil ([&]
                       { return findWindow (app.pid, "Choose project root", 0).isEmpty(); },
                       patienceMs))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the chooser did not close";
}
}   // namespace

//==============================================================================
TEST (EndToEnd, ChooseBlockedPreflightChooseAgainRunCompleteShowFolderAndQuit)
{
    for (auto* program : { "xdotool", "import" })
        if (! testsupport::haveProgram (program))
            GTEST_SKIP() << program << " is missing";

    testsupport::ScratchFolder scratch;
    auto config = scratch / "config";
    config.createDirectory();

    // The stub file manager records its arguments.
    auto stubBin = scratch / "bin";
    stubBin.createDirectory();
    auto opened = scratch / "opened";
    auto stub = stubBin.getChildFile ("xdg-open");
    // Written aside and moved into place, so the record is complete once it exists.
    stub.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened.getFullPathName() + ".part'\n"
                                                                                              "mv '"
                              + opened.getFullPathName() + ".part' '" + opened.getFullPathName() + "'\n",
                          false, false, "\n");
    stub.setExecutePermission (true);

    // The target: dual mono, genuine stereo, mono, and a WAV whose data stops short.
    auto target = scratch / juce::String (juce::CharPointer_UTF8 ("Session Takes \xc3\xa9t\xc3\xa9"));
    testsupport::ProjectFolder project (target);
    AudioFileRecipe s;
    s.seconds = 1.0;
    s.signal = Signal::dualMono;
    project.add ("dual.wav", s);
    s.signal = Signal::stereo;
    project.add ("stereo.aiff", s);
    s.signal = Signal::mono;
    project.add ("mono.flac", s);
    auto whole = testsupport::makeWav (1, 48000, 16, testsupport::patternSamples (1, 4800, 16));
    juce::MemoryBlock torn (whole.getData(), whole.getSize() - 2000);
    project.addBytes ("damaged.wav", torn);

    RunningApp app (config, stubBin, scratch.path());
    ASSERT_GT (app.pid, 0);

    Screen screen;
    ASSERT_TRUE (waitForWindowAtRest (app, screen));
    screen.take ("start");

    // 1. The folder with the damaged file: the preflight blocks START (its outline greys).
    ASSERT_TRUE (chooseWithTheChooser (app, screen, target, "chooser-typed"));
    ASSERT_TRUE (waitUntil ([&]
                            { return Screen::rgb (screen.peek(), startOutlineX, startOutlineY) != 0xffffff; },
                            patienceMs))
        << "START was not blocked";
    // The drop zone now says that the preflight is done, as it will after the next one.
    const auto preflightDone = Screen::dropZoneOf (screen.takeAtRest ("preflight-blocked"));

    // 2. Without it, the same folder again: START is free once that preflight is done (while it
    //    runs, START is STOP).
    ASSERT_TRUE (project.file ("damaged.wav").deleteFile());
    testsupport::SourceSnapshot sources (target);
    ASSERT_TRUE (chooseWithTheChooser (app, screen, target, "chooser-again"));
    ASSERT_TRUE (waitUntil ([&]
                            {
                                const auto image = screen.peek();
                                return Screen::rgb (image, startOutlineX, startOutlineY) == 0xffffff
                                       && Screen::sameImage (Screen::dropZoneOf (image), preflightDone); },
                            patienceMs))
        << "START stayed blocked";
    screen.takeAtRest ("preflight-ready");

    // 3. START; the run ends with the completion dialog over the window (its backdrop darkens the
    //    status panel's outline).
    screen.click (120, 624);
    const auto accentOutline = [&]
    { return Screen::rgb (screen.peek(), 49, 756) == 0xd366ac; };
    ASSERT_TRUE (waitUntil ([&]
                            { return ! accentOutline(); },
                            patienceMs))
        << "no completion dialog";
    screen.takeAtRest ("completion-dialog");
    EXPECT_TRUE (app.isRunning()) << "the program ended at completion";

    // 4. OK closes it: the dialog is 480 x 180, centred; its button 128 x 32, 44 above its bottom.
    screen.click (564, (840 - 180) / 2 + 180 - 44 + 16);
    ASSERT_TRUE (waitUntil (accentOutline, patienceMs)) << "the dialog did not close";
    screen.takeAtRest ("completed");

    // 5. SHOW FOLDER hands the output folder to the file manager.
    screen.click (300, 624);
    ASSERT_TRUE (waitUntil ([&]
                            { return opened.existsAsFile(); },
                            patienceMs))
        << "xdg-open was not called";
    EXPECT_EQ (opened.loadFileAsString(), target.getChildFile ("twl").getFullPathName() + "\n");

    // 6. An interrupt ends the program cleanly.
    auto status = app.interrupt();
    EXPECT_TRUE (status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0) << "wait status " << status;

    //==============================================================================
    // On disk: the outputs, the run log agreeing with them, the sources untouched.
    sources.expectUnchanged();

    auto twl = target.getChildFile ("twl");
    ASSERT_TRUE (twl.isDirectory());
    auto files = testsupport::listFilesBelow (twl);
    juce::StringArray outputs, logs;
    for (auto& f : files)
        (f.startsWith ("twl log ") ? logs : outputs).add (f);

    EXPECT_EQ (outputs, (juce::StringArray { "Mono Files/dual.wav", "Mono Files/mono.flac", "Stereo Files/stereo.aiff" }));
    ASSERT_EQ (logs.size(), 1) << files.joinIntoString (", ");

    auto log = juce::StringArray::fromLines (twl.getChildFile (logs[0]).loadFileAsString());
    const auto count = [&] (const juce::String& label)
    {
        for (auto& line : log)
            if (line.startsWith ("  " + label + ": "))
                return line.fromLastOccurrenceOf (": ", false, false).getIntValue();
        return -1;
    };
    EXPECT_EQ (count ("File converted to mono"), 1);
    EXPECT_EQ (count ("Mono files copied"), 1);
    EXPECT_EQ (count ("Stereo files copied"), 1);
    EXPECT_EQ (count ("Errors"), 0);
    EXPECT_EQ (count ("File converted to mono") + count ("Mono files copied") + count ("Stereo files copied"), outputs.size());

    // The converted file is one channel of the dual-mono source; the copies are the sources' bytes.
    auto mono = testsupport::readWithJuce (twl.getChildFile ("Mono Files/dual.wav"));
    EXPECT_EQ (mono.getNumChannels(), 1);
    EXPECT_EQ (mono.getNumSamples(), 48000);
    EXPECT_EQ (testsupport::readBytes (twl.getChildFile ("Mono Files/mono.flac")), testsupport::readBytes (project.file ("mono.flac")));
    EXPECT_EQ (testsupport::readBytes (twl.getChildFile ("Stereo Files/stereo.aiff")), testsupport::readBytes (project.file ("stereo.aiff")));
}

//==============================================================================
TEST (EndToEnd, AFolderNamedTildeIsChosenAndATildeNameSavedWhereTheUserSawThem)
{
    for (auto* program : { "xdotool", "import" })
        if (! testsupport::haveProgram (program))
            GTEST_SKIP() << program << " is missing";

    testsupport::ScratchFolder scratch;
    auto config = scratch / "config";
    auto stubBin = scratch / "bin";
    auto home = scratch / "home";
    for (auto& folder : { config, stubBin, home })
        ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (childFileLiterally (home, "marker.txt").replaceWithText ("home stays as it is"));

    // The chooser opens in the working folder, which holds a folder named "~" with one file.
    auto project = scratch / "project";
    testsupport::ProjectFolder tilde (childFileLiterally (project, "~"));
    AudioFileRecipe s;
    s.seconds = 0.5;
    s.signal = Signal::mono;
    tilde.add ("take.wav", s);

    const auto homeBefore = treeOf (home);
    const bool rootHadSavedFile = juce::File ("/~saved.txt").exists();

    juce::StringPairArray environment;
    environment.set ("HOME", home.getFullPathName());
    // The desktop libraries would keep a cache below HOME.
    environment.set ("XDG_CACHE_HOME", (scratch / "cache").getFullPathName());
    RunningApp app (config, stubBin, project, environment);
    ASSERT_GT (app.pid, 0);

    Screen screen;
    ASSERT_TRUE (waitForWindowAtRest (app, screen));

    // SAVE LOG's middle, hidden until the first preflight has finished.
    constexpr int saveLogX = 952 + 56, saveLogY = 64 + 16;
    const auto saveLogAtRest = Screen::rgb (screen.peek(), saveLogX, saveLogY);

    // 1. Ctrl+O; the chooser lists "~" under its own name; "~" typed into the file box and Open.
    const auto chooser = openFolderChooser (app, screen);
    ASSERT_TRUE (chooser.isNotEmpty()) << "no chooser after Ctrl+O";
    EXPECT_TRUE (waitUntil ([&]
                            { return listShowsARow (grab (chooser)); },
                            patienceMs))
        << "the chooser's list stayed empty";
    testsupport::importArtefact ("import -window " + chooser, "e2e-tilde-01-folder-chooser.png");

    ASSERT_TRUE (typeIntoFileBox (chooser, "~")) << "the chooser never got the keyboard focus";
    clickChoosersAction (geometryOf (chooser));
    ASSERT_TRUE (waitUntil ([&]
                            { return findWindow (app.pid, "Choose project root", 0).isEmpty(); },
                            patienceMs))
        << "the chooser did not close";

    // 2. The preflight of that folder ends and SAVE LOG appears.
    ASSERT_TRUE (waitUntil ([&]
                            { return Screen::rgb (screen.peek(), saveLogX, saveLogY) != saveLogAtRest; },
                            patienceMs))
        << "SAVE LOG did not appear";
    screen.takeAtRest ("tilde-preflight");

    // 3. SAVE LOG, then Cancel with the pointer left where it clicked: the window draws itself
    // again where the chooser lay, with no further event from the user.
    const auto openSaveChooser = [&]
    {
        juce::String found;
        for (int attempt = 0; attempt < 3 && found.isEmpty(); ++attempt)
        {
            screen.click (saveLogX, saveLogY);
            found = findWindow (app.pid, "Save log", 8000);
        }
        return found;
    };
    const auto windowBefore = screen.peek();
    auto saver = openSaveChooser();
    ASSERT_TRUE (saver.isNotEmpty()) << "no save chooser";
    const auto chooserArea = geometryOf (saver);
    const auto windowArea = geometryOf (screen.window);
    const juce::Rectangle<int> covered (chooserArea.x - windowArea.x, chooserArea.y - windowArea.y, chooserArea.width, chooserArea.height);
    const auto differingPixels = [&] (const juce::Image& now)
    {
        int differing = 0;
        const auto area = covered.getIntersection (windowBefore.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! now.isValid() || now.getPixelAt (x, y).getARGB() != windowBefore.getPixelAt (x, y).getARGB())
                    ++differing;
        return differing;
    };
    // The chooser drawn, so that its picture is there to be left behind.
    ASSERT_TRUE (waitUntil ([&]
                            { return mostlyDrawn (grab (saver)); },
                            patienceMs))
        << "the save chooser was never drawn";
    // "Cancel", left of "Save" at the bottom right.
    xdotool ("mousemove " + juce::String (chooserArea.x + chooserArea.width - 144) + " " + juce::String (chooserArea.y + chooserArea.height - 24) + " click 1");
    ASSERT_TRUE (waitUntil ([&]
                            { return findWindow (app.pid, "Save log", 0).isEmpty(); },
                            patienceMs))
        << "the save chooser did not close";
    EXPECT_TRUE (waitUntil ([&]
                            { return differingPixels (screen.peek()) < covered.getWidth() * covered.getHeight() / 100; },
                            patienceMs))
        << "the cancelled save chooser's picture stayed on the window";
    screen.take ("tilde-save-cancelled");

    // 4. SAVE LOG again; "~saved.txt" typed, Return saves it.
    saver = openSaveChooser();
    ASSERT_TRUE (saver.isNotEmpty()) << "no save chooser";
    ASSERT_TRUE (typeIntoFileBox (saver, "~saved.txt")) << "the save chooser never got the keyboard focus";
    testsupport::importArtefact ("import -window " + saver, "e2e-tilde-02-save-chooser.png");
    xdotool ("key Return");

    auto saved = tilde.file ("~saved.txt");
    ASSERT_TRUE (waitUntil ([&]
                            { return saved.existsAsFile(); },
                            patienceMs))
        << "nothing saved in the folder shown";
    screen.takeAtRest ("tilde-log-saved");

    auto status = app.interrupt();
    EXPECT_TRUE (status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0) << "wait status " << status;

    // The log of the folder "~" itself, saved in it; nothing in the home folder or at "/".
    auto text = saved.loadFileAsString();
    EXPECT_TRUE (text.contains ("Found 1 audio files in ~:\r\n")) << text;
    EXPECT_EQ (treeOf (home), homeBefore);
    if (! rootHadSavedFile)
    {
        EXPECT_FALSE (juce::File ("/~saved.txt").exists());
    }
    EXPECT_EQ (treeOf (project).joinIntoString (" | "), "~/ | ~/take.wav " + juce::String (tilde.file ("take.wav").getSize()) + " | ~/~saved.txt " + juce::String (saved.getSize()));
}
