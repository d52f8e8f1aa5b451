// Times the chooser as the user meets it, in two settings.
//
// A large folder: how long the message thread is held while the window opens, when the first rows
// show, when the list is complete, and the longest time the message thread went without turning
// while the list filled (a 1 ms timer's largest gap: what the user feels as a window that does not
// answer). Each size runs `runs` times; every run is printed, then the worst of each figure.
//
// A slow mount: a FUSE folder that answers every request after 1 s (a slow or stalled network
// mount; needs root, /dev/fuse and python3-fusepy, else it is skipped with the reason). The folder
// chooser is opened on it, a path is typed into the file box a character at a time, another into
// the path box, and the up button is pressed; for each step the longest message-thread turn (the
// same timer's largest gap) is printed.
//
//   ChooserFillBench [runs] [scale] [folder]     (scale 1: folders of 20,000 and 100,000 files)
//
// Needs an X display (or xvfb-run). A folder given (default: the temporary folder) is only where
// the bench makes a folder of its own; at the end it removes exactly what it made there, and
// nothing else in the given folder is touched.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/ScriptedFuseMount.h"
#include "tools/WindowBenchSupport.h"
#include "uikit/LiteralChooserDialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
//==============================================================================
/** Everything the bench makes below the folder it was given, made and removed by name: files and
    folders are removed in the reverse order of their making, each only as what it was made, and a
    folder that holds anything else is left standing (and said).
*/
class OwnFolder
{
public:
    explicit OwnFolder (const juce::File& given)
    {
        const auto parent = given.getFullPathName().toStdString();
        struct stat info
        {
        };
        if (::stat (parent.c_str(), &info) != 0)
        {
            if (::mkdir (parent.c_str(), 0755) != 0)
                return;
            made.push_back ({ parent, true });
        }

        auto pattern = parent + "/trimwell-chooser-bench-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            return;
        path = pattern;
        made.push_back ({ path, true });
    }

    ~OwnFolder()
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
        {
            const int result = it->isFolder ? ::rmdir (it->path.c_str()) : ::unlink (it->path.c_str());
            if (result != 0 && errno != ENOENT)
                std::printf ("left %s: %s\n", it->path.c_str(), std::strerror (errno));
        }
    }

    bool isReady() const { return ! path.empty(); }
    const std::string& getPath() const { return path; }

    /** Makes a folder below the bench's own folder; false when it could not. */
    bool makeFolder (const std::string& relative)
    {
        const auto full = path + "/" + relative;
        if (::mkdir (full.c_str(), 0755) != 0)
            return false;
        made.push_back ({ full, true });
        return true;
    }

    /** Makes an empty file (or writes a small one) below the bench's own folder. */
    bool makeFile (const std::string& relative, const std::string& content = {})
    {
        const auto full = path + "/" + relative;
        const auto fd = ::open (full.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        made.push_back ({ full, false });
        const bool written = content.empty() || ::write (fd, content.data(), content.size()) == (ssize_t) content.size();
        ::close (fd);
        return written;
    }

    juce::File file (const std::string& relative) const { return juce::File (juce::String::fromUTF8 ((path + "/" + relative).c_str())); }

private:
    struct Made
    {
        std::string path;
        bool isFolder;
    };
    std::string path;
    std::vector<Made> made;
};

//==============================================================================
/** A 1 ms timer that keeps the largest gap between its ticks, for the step under way. */
struct GapTimer : public juce::Timer
{
    juce::int64 last = juce::Time::getHighResolutionTicks();
    double longest = 0;

    void timerCallback() override
    {
        longest = std::max (longest, bench::millisecondsSince (last));
        last = juce::Time::getHighResolutionTicks();
    }

    /** The largest gap since the last call, the current one included. */
    double take()
    {
        const auto result = std::max (longest, bench::millisecondsSince (last));
        longest = 0;
        last = juce::Time::getHighResolutionTicks();
        return result;
    }
};

void pumpFor (double ms)
{
    const auto start = juce::Time::getHighResolutionTicks();
    while (bench::millisecondsSince (start) < ms)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

//==============================================================================
struct Figures
{
    double openMs = 0, firstRowsMs = 0, completeMs = 0, longestGapMs = 0;
};

bool makeLargeFolder (OwnFolder& own, const std::string& name, int files)
{
    if (! own.makeFolder (name))
        return false;
    for (int i = 0; i < files; ++i)
        if (! own.makeFile (name + "/take " + std::to_string (i) + ".wav"))
            return false;
    return true;
}

Figures fillOnce (const juce::File& folder, int files)
{
    Figures f;
    const auto start = juce::Time::getHighResolutionTicks();
    using Flags = juce::FileBrowserComponent;
    LiteralChooserDialog dialog ("Choose", Flags::openMode | Flags::canSelectFiles, folder, "*", false);
    dialog.centreWithDefaultSize();
    dialog.setVisible (true);
    f.openMs = bench::millisecondsSince (start);

    GapTimer gaps;
    gaps.startTimer (1);
    auto& browser = dialog.getBrowser();
    const auto deadline = juce::Time::getMillisecondCounter() + 600000;

    while (browser.isReading() && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        if (f.firstRowsMs == 0 && ! browser.getFileList().getEntries().empty())
            f.firstRowsMs = bench::millisecondsSince (start);
    }

    f.completeMs = bench::millisecondsSince (start);
    f.longestGapMs = gaps.longest;
    if ((int) browser.getFileList().getEntries().size() != files)
        std::printf ("  (only %d of %d rows)\n", (int) browser.getFileList().getEntries().size(), files);
    return f;
}

void largeFolders (OwnFolder& own, const bench::Args& args)
{
    for (const int size : { 20000, 100000 })
    {
        const auto files = std::max (1, (int) (size * args.scale));
        const auto name = "files-" + std::to_string (files);
        if (! makeLargeFolder (own, name, files))
        {
            std::printf ("could not make the folder of %d files\n", files);
            return;
        }

        Figures worst;
        for (int run = 0; run < args.runs; ++run)
        {
            const auto f = fillOnce (own.file (name), files);
            std::printf ("%7d files: open %6.1f ms, first rows %7.1f ms, complete %8.1f ms, longest stall %6.1f ms\n", files, f.openMs,
                         f.firstRowsMs, f.completeMs, f.longestGapMs);
            worst.openMs = std::max (worst.openMs, f.openMs);
            worst.firstRowsMs = std::max (worst.firstRowsMs, f.firstRowsMs);
            worst.completeMs = std::max (worst.completeMs, f.completeMs);
            worst.longestGapMs = std::max (worst.longestGapMs, f.longestGapMs);
        }
        std::printf ("%7d files, worst: open %6.1f ms, first rows %7.1f ms, complete %8.1f ms, longest stall %6.1f ms\n\n", files,
                     worst.openMs, worst.firstRowsMs, worst.completeMs, worst.longestGapMs);
    }
}

//==============================================================================
// The slow mount.

const std::string slowMountScript = R"PY(
import errno, os, sys, time
from fusepy import FUSE, FuseOSError, Operations

DELAY = 1.0

class Slow(Operations):
    """Passes every request through to a folder, each one answered after DELAY seconds."""
    def __init__(self, backing):
        self.backing = os.fsencode(os.path.realpath(backing))
    def __call__(self, op, *args):
        time.sleep(DELAY)
        return super().__call__(op, *args)
)PY" + std::string (testsupport::fuseChooserRequests)
                                    + R"PY(
FUSE(Slow(sys.argv[1]), sys.argv[2], foreground=True, encoding="latin-1", attr_timeout=0,
     entry_timeout=0, negative_timeout=0, fsname="trimwell-slow")
)PY";

/** One pass over the chooser on the slow folder; the longest message-thread turn of each step. */
void slowPassOnce (const juce::File& mounted)
{
    GapTimer gaps;
    gaps.startTimer (1);
    // What each step leaves to the threads is given time to come back before the next step.
    constexpr double settleMs = 4000, keyMs = 150;

    // The same timer with no window at all: what the machine alone costs (a loaded machine delays
    // a ready thread too).
    pumpFor (settleMs);
    const auto idle = gaps.take();

    const auto start = juce::Time::getHighResolutionTicks();
    using Flags = juce::FileBrowserComponent;
    LiteralChooserDialog dialog ("Choose project root", Flags::openMode | Flags::canSelectDirectories, mounted.getChildFile ("sub"),
                                 "*", false);
    dialog.centreWithDefaultSize();
    dialog.setVisible (true);
    const auto openCall = bench::millisecondsSince (start);
    pumpFor (settleMs);
    const auto open = gaps.take();

    // A path typed into the file box a character at a time.
    auto& browser = dialog.getBrowser();
    browser.getFileBox().grabKeyboardFocus();
    for (auto c : juce::String ("inner/deeper"))
    {
        browser.getFileBox().insertTextAtCaret (juce::String::charToString (c));
        pumpFor (keyMs);
    }
    pumpFor (settleMs);
    const auto typing = gaps.take();

    // A path typed into the path box, then Return.
    browser.getPathBox().setText (mounted.getFullPathName() + "/sub/inner", juce::sendNotification);
    pumpFor (settleMs);
    const auto pathBox = gaps.take();

    browser.goUp();
    pumpFor (settleMs);
    const auto up = gaps.take();

    std::printf ("slow folder: open %7.1f ms (the call %7.1f ms), typing %7.1f ms, path box %7.1f ms, up %7.1f ms (longest turns;"
                 " idle, no window: %5.1f ms)\n",
                 open, openCall, typing, pathBox, up, idle);
}

void slowMount (OwnFolder& own, const bench::Args& args)
{
    if (! own.makeFolder ("slow-backing") || ! own.makeFolder ("slow-backing/sub") || ! own.makeFolder ("slow-backing/sub/inner")
        || ! own.makeFolder ("slow-backing/sub/inner/deeper") || ! own.makeFile ("slow-backing/sub/take.wav")
        || ! own.makeFolder ("slow-mount") || ! own.makeFile ("slow-mount.py", slowMountScript))
    {
        std::printf ("slow folder: could not make its folders\n");
        return;
    }

    testsupport::ScriptedFuseMount mount;
    const auto unavailable = testsupport::whyNoFuseScript();
    if (! unavailable.empty()
        || ! mount.start ({ own.getPath() + "/slow-mount.py", own.getPath() + "/slow-backing", own.getPath() + "/slow-mount" },
                          own.getPath() + "/slow-mount", true))
    {
        std::printf ("slow folder: skipped (%s)\n", (unavailable.empty() ? mount.whyNot() : unavailable).c_str());
        return;
    }

    for (int run = 0; run < args.runs; ++run)
        slowPassOnce (own.file ("slow-mount"));
}
}   // namespace

int main (int argc, char** argv)
{
    const auto args = bench::parseArgs (argc, argv, 3, "trimwell-chooser-bench");
    bench::ignoreXErrorsLikeTheApplication();
    juce::ScopedJuceInitialiser_GUI gui;

    OwnFolder own (args.folder);
    if (! own.isReady())
    {
        std::printf ("cannot make a folder of the bench's own in %s\n", args.folder.getFullPathName().toRawUTF8());
        return 1;
    }

    largeFolders (own, args);
    slowMount (own, args);
    return 0;
}
