// Processing runs of many tiny files through the real window (scaled surface included), measuring
// what a user feels: how late a 10 ms timer on the message thread gets while the run's messages
// arrive, how much CPU the window's threads take against the worker's, and how long a STOP
// (pressed as a user presses it, START/STOP's click from a message-thread timer) takes to show as
// "Process stopped by user." in the run log. Goals: lateness at most 50 ms, STOP at most 200 ms at
// any point of a run.
//
//   WindowRunBench [files ...] [--scale percent] [--stops percent,percent,...] [--without-pump]
//
// Default: 3000 and 20000 files at 100 %. Each count gets one full run, then runs stopped when the
// worker has reached 10, 33, 66 and 90 % of the files (read from the run log, followed line by line
// as the worker writes it), once by a timer's triggerClick and once by a real pointer click
// (xdotool, when installed); a run that ends before the click is printed as such, and the next
// measurement follows. "worker" is the run's own thread; "other threads" are mostly its
// look-ahead readers, plus JUCE's timer thread and this benchmark's log watcher. Needs an X display
// (or xvfb-run). The window's X connection is served as the application serves it (QueuedXEventsPump);
// --without-pump leaves that out, to show what the pump changes. The generated folder, the outputs and the window's options file go to a scratch
// folder that is removed at the end.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tools/WindowBenchSupport.h"
#include "uikit/ComponentNames.h"
#include "uikit/ConfirmContent.h"
#include "uikit/EmbeddedDialogHost.h"
#include "uikit/QueuedXEventsPump.h"
#include "uikit/RescaleAppContent.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

/** The window's worker, for its thread's CPU clock. */
struct MainComponentTestAccess
{
    MainComponent& m;

    juce::Thread* scanWorker() { return m.scanThread.get(); }
};

namespace
{
double threadCpuSeconds (clockid_t clock)
{
    timespec t {};
    if (clock_gettime (clock, &t) != 0)
        return -1.0;
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double processCpuSeconds()
{
    return threadCpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
}
double thisThreadCpuSeconds()
{
    return threadCpuSeconds (CLOCK_THREAD_CPUTIME_ID);
}

/** A 10 ms timer that notes its worst lateness and samples the worker's CPU clock while it runs. */
struct LatenessMeter : private juce::Timer
{
    explicit LatenessMeter (MainComponent& main)
        : access { main } { startTimer (periodMs); }
    ~LatenessMeter() override { stopTimer(); }

    void timerCallback() override
    {
        const auto now = juce::Time::getHighResolutionTicks();
        if (last != 0)
            worstMs = std::max (worstMs, 1000.0 * juce::Time::highResolutionTicksToSeconds (now - last) - periodMs);
        last = now;

        if (auto* worker = access.scanWorker(); worker != nullptr && worker->isThreadRunning())
        {
            clockid_t clock {};
            if (pthread_getcpuclockid ((pthread_t) worker->getThreadId(), &clock) == 0)
                if (const auto s = threadCpuSeconds (clock); s >= 0.0)
                    workerCpu = std::max (workerCpu, s);
        }
    }

    static constexpr int periodMs = 10;
    MainComponentTestAccess access;
    juce::int64 last = 0;
    double worstMs = 0.0;
    double workerCpu = 0.0;
};

/** Presses a button from a message-thread timer once `due` is set, as a user's click arrives. */
struct DelayedPress : private juce::Timer
{
    DelayedPress (juce::Button& b, const std::atomic<double>& dueMs)
        : button (b), due (dueMs)
    {
        startTimer (1);
    }
    ~DelayedPress() override { stopTimer(); }

    void timerCallback() override
    {
        if (due < 0.0)
            return;
        stopTimer();
        pressed = true;
        button.triggerClick();
    }

    juce::Button& button;
    const std::atomic<double>& due;
    bool pressed = false;
};

/** Follows the run log in the target, line by line as the worker writes it, on a thread of its own
    (the message thread may be what is slow). Every byte is read once, from where the last read
    ended, so no line is missed however late the thread wakes: neither the file it presses STOP at
    nor the run's end.
*/
struct LogWatcher
{
    LogWatcher (juce::File target, juce::int64 startTicks)
        : root (std::move (target)), start (startTicks), thread ([this]
                                                                 { run(); }) {}
    ~LogWatcher()
    {
        quit = true;
        thread.join();
        if (fd >= 0)
            ::close (fd);
    }

    void run()
    {
        while (! quit)
        {
            if (fd < 0)
                openLog();

            if (fd >= 0)
                readOn();

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    void openLog()
    {
        for (auto& folder : root.findChildFiles (juce::File::findDirectories, false, "twl*"))
            for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "twl log *.txt"))
                if (fd < 0)
                    fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    }

    /** Reads what the log gained since the last read; whole lines are taken, a line still being
        written waits for its end.
    */
    void readOn()
    {
        char buffer[65536];
        ssize_t n = 0;
        bool gained = false;

        while ((n = ::read (fd, buffer, sizeof (buffer))) > 0)
        {
            pending.append (buffer, (size_t) n);
            gained = true;
        }

        if (! gained)
            return;

        const auto now = bench::millisecondsSince (start);
        size_t begin = 0;

        for (size_t end; (end = pending.find ('\n', begin)) != std::string::npos; begin = end + 1)
            takeLine (pending.substr (begin, end - begin), now);

        pending.erase (0, begin);

        // Pressed only while the run is still going: a press after its end would meet the
        // finished window (its dialog, or START for a new run), not the run.
        if (stopAtFile > 0 && dueAtMs < 0.0 && ! endedBeforeClick)
        {
            if (stoppedAtMs >= 0.0 || completedAtMs >= 0.0)
                endedBeforeClick = true;
            else if (lastFile >= stopAtFile)
                press();
        }
    }

    void takeLine (const std::string& line, double now)
    {
        static const std::string processed = "Processed: ";
        if (line.compare (0, processed.size(), processed) == 0)
            lastFile = std::max (lastFile, std::atoi (line.c_str() + processed.size()));
        else if (line == "Tamvox trimwell | Process stopped by user.")
            stoppedAtMs = now;
        else if (line == "Tamvox trimwell | Process complete.")
            completedAtMs = now;
    }

    void press()
    {
        dueAtMs = bench::millisecondsSince (start);
        if (clickPoint != juce::Point<int>())
        {
            // A real pointer click through the X server, as the user's hand makes it.
            const auto command = "xdotool mousemove " + juce::String (clickPoint.x) + " " + juce::String (clickPoint.y) + " click 1";
            [[maybe_unused]] const int rc = std::system (command.toRawUTF8());
            // xdotool itself takes 100-250 ms to start and click: the click went out
            // somewhere between dueAtMs and now.
            clickReturnedAtMs = bench::millisecondsSince (start);
        }
    }

    /** Once the worker has reached this file, notes the moment (dueAtMs) and, when a point is
        given, clicks the pointer there from this thread. Set before the run starts.
    */
    void stopAt (int fileNumber, juce::Point<int> point)
    {
        clickPoint = point;
        stopAtFile = fileNumber;
    }

    /** The log has shown the run's end, whichever it was. */
    bool runEnded() const { return stoppedAtMs >= 0.0 || completedAtMs >= 0.0; }

    juce::File root;
    juce::int64 start;
    std::atomic<bool> quit { false };
    std::atomic<double> stoppedAtMs { -1.0 }, completedAtMs { -1.0 };
    juce::Point<int> clickPoint;
    std::atomic<int> stopAtFile { 0 };
    int fd = -1;
    std::string pending;
    int lastFile = 0;
    std::atomic<double> dueAtMs { -1.0 }, clickReturnedAtMs { -1.0 };
    /** The run ended before the file to stop at was reached, or before the press could be made. */
    std::atomic<bool> endedBeforeClick { false };
    std::thread thread;
};

/** Notes when a pointer press reaches the button, on the message thread. */
struct PressSpy : public juce::MouseListener
{
    PressSpy (juce::Button& b, juce::int64 startTicks)
        : button (b), start (startTicks) { button.addMouseListener (this, false); }
    ~PressSpy() override { button.removeMouseListener (this); }

    void mouseDown (const juce::MouseEvent&) override
    {
        if (takenAtMs < 0.0)
            takenAtMs = bench::millisecondsSince (start);
    }

    juce::Button& button;
    juce::int64 start;
    double takenAtMs = -1.0;
};

juce::Button& startButtonOf (MainComponent& main)
{
    for (auto* c : main.getChildren())
        if (c->getName() == Tamvox::ui::names::startStopButton)
            return *dynamic_cast<juce::Button*> (c);
    std::abort();
}

bool pumpUntil (const std::function<bool()>& done, double timeoutMs)
{
    const auto start = juce::Time::getHighResolutionTicks();
    while (! done())
    {
        if (bench::millisecondsSince (start) > timeoutMs)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

void removeOutputs (const juce::File& target)
{
    for (auto& folder : target.findChildFiles (juce::File::findDirectories, false, "twl*"))
        folder.deleteRecursively();
}

struct RunFigures
{
    double wallMs = 0.0, worstLatenessMs = 0.0;
    double processCpu = 0.0, messageThreadCpu = 0.0, workerCpu = 0.0;
    double pressedAtMs = -1.0, stopLatencyMs = -1.0, clickToolMs = -1.0, clickTakenMs = -1.0;
    bool completed = false, stopped = false, endedBeforeClick = false;
};

/** How STOP is pressed: START/STOP's triggerClick from a message-thread timer, or a real pointer
    click sent through the X server (xdotool) from another thread.
*/
enum class StopBy
{
    nothing,
    timer,
    pointer
};

/** One run from the ready state, stopped once the worker has reached file stopAtFile unless
    stopBy is nothing.
*/
RunFigures oneRun (MainComponent& main, const juce::File& target, StopBy stopBy, int stopAtFile)
{
    auto* status = bench::statusLabelOf (main);
    auto& start = startButtonOf (main);
    const auto cpu0 = processCpuSeconds(), main0 = thisThreadCpuSeconds();
    const auto t0 = juce::Time::getHighResolutionTicks();

    RunFigures f;
    {
        LatenessMeter meter (main);
        LogWatcher watcher (target, t0);
        PressSpy spy (start, t0);
        std::unique_ptr<DelayedPress> press;
        if (stopBy == StopBy::timer)
        {
            watcher.stopAt (stopAtFile, {});
            press = std::make_unique<DelayedPress> (start, watcher.dueAtMs);
        }
        else if (stopBy == StopBy::pointer)
        {
            watcher.stopAt (stopAtFile, start.getScreenBounds().getCentre());
        }

        // Pressed, or no press will come: the run ended before it.
        const auto pressDone = [&]
        {
            return watcher.dueAtMs >= 0.0 || watcher.endedBeforeClick;
        };

        start.triggerClick();
        const bool ended = pumpUntil ([&]
                                      {
                                          if (stopBy != StopBy::nothing)
                                              return pressDone() && watcher.runEnded()
                                                     && MainComponentTestAccess { main }.scanWorker() == nullptr;
                                          return status->getText().contains ("completed successfully"); },
                                      20.0 * 60.0 * 1000.0);
        if (! ended)
            std::printf ("  (the run did not end in 20 minutes; status: %s)\n", status->getText().toRawUTF8());

        // Let the log reach the disk for a complete run too, and the worker's thread end.
        pumpUntil ([&]
                   { return watcher.runEnded(); },
                   10000.0);

        f.wallMs = bench::millisecondsSince (t0);
        f.worstLatenessMs = meter.worstMs;
        f.workerCpu = meter.workerCpu;
        f.processCpu = processCpuSeconds() - cpu0;
        f.messageThreadCpu = thisThreadCpuSeconds() - main0;
        f.stopped = watcher.stoppedAtMs >= 0.0;
        f.completed = watcher.completedAtMs >= 0.0;
        f.endedBeforeClick = stopBy != StopBy::nothing && watcher.endedBeforeClick;
        if (stopBy != StopBy::nothing)
        {
            // From the moment the user meant to press: a late timer is part of the wait.
            f.pressedAtMs = watcher.dueAtMs;
            if (f.stopped)
                f.stopLatencyMs = watcher.stoppedAtMs - watcher.dueAtMs;
            if (watcher.clickReturnedAtMs >= 0.0)
                f.clickToolMs = watcher.clickReturnedAtMs - watcher.dueAtMs;
            if (spy.takenAtMs >= 0.0)
                f.clickTakenMs = spy.takenAtMs - watcher.dueAtMs;
        }
    }

    return f;
}

void closeDialogs (MainComponent& main)
{
    // The completion dialog's OK, pressed as a user would; the kit closes it with a short fade.
    while (main.openDialogCount.load() > 0)
    {
        auto* host = dynamic_cast<TamDialog::EmbeddedDialogHost*> (main.getTopDialogHost());
        auto* content = host == nullptr ? nullptr : dynamic_cast<TamDialog::ConfirmContent*> (host->getContent());
        if (content == nullptr)
            break;
        const int before = main.openDialogCount.load();
        content->confirm.triggerClick();
        pumpUntil ([&]
                   { return main.openDialogCount.load() < before; },
                   5000.0);
    }
}

void printRun (const char* what, const RunFigures& f)
{
    std::printf ("  %-14s wall %8.0f ms | worst 10 ms-timer lateness %7.1f ms | CPU: process %6.2f s, message thread %6.2f s, worker %6.2f s, other threads %6.2f s",
                 what, f.wallMs, f.worstLatenessMs, f.processCpu, f.messageThreadCpu, f.workerCpu,
                 f.processCpu - f.messageThreadCpu - f.workerCpu);
    if (f.endedBeforeClick)
        std::printf (" | no STOP: the run ended before the click");
    else if (f.pressedAtMs >= 0.0)
    {
        if (f.stopped)
            std::printf (" | STOP -> \"Process stopped by user.\" %7.1f ms", f.stopLatencyMs);
        else
            std::printf (" | STOP not answered: %s", f.completed ? "the run completed" : "no end line");
        // The click went out somewhere during xdotool's own run; what follows it is the window's.
        if (f.clickToolMs >= 0.0)
            std::printf (" (xdotool's own run: %.0f ms; the press reached the button %.1f ms after xdotool started)", f.clickToolMs,
                         f.clickTakenMs);
    }
    std::printf ("\n");
}
}   // namespace

int main (int argc, char** argv)
{
    std::vector<int> counts;
    int scale = 100;
    std::vector<double> fractions { 0.10, 0.33, 0.66, 0.90 };
    bool withPump = true;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--scale" && i + 1 < argc)
            scale = juce::String (argv[++i]).getIntValue();
        else if (arg == "--stops" && i + 1 < argc)
        {
            fractions.clear();
            for (auto& percent : juce::StringArray::fromTokens (argv[++i], ",", {}))
                fractions.push_back (percent.getDoubleValue() / 100.0);
        }
        else if (arg == "--without-pump")
            withPump = false;
        else
            counts.push_back (juce::jmax (1, arg.getIntValue()));
    }
    if (counts.empty())
        counts = { 3000, 20000 };

    // Each figure shows as soon as it is known, also when the output goes to a file.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    juce::ScopedJuceInitialiser_GUI gui;
    bench::ignoreXErrorsLikeTheApplication();
    const bench::WindowScratch scratch ("trimwell-window-run-bench");
    std::printf ("X events queued in Xlib: %s\n", withPump ? "served at the window's frames when there are any, as the application does" : "left to JUCE's loop alone");

    for (const int numFiles : counts)
    {
        const auto target = scratch.root.getChildFile ("project " + juce::String (numFiles));

        // Tiny mono takes (441 16-bit samples) in ten subfolders.
        {
            testsupport::ProjectFolder project (target);
            testsupport::AudioFileRecipe recipe;
            recipe.signal = testsupport::Signal::mono;
            recipe.numSamples = 441;
            recipe.sampleRate = 44100.0;
            recipe.bitsPerSample = 16;
            for (int i = 0; i < numFiles; ++i)
                project.add ("Folder " + juce::String (i % 10) + "/take_" + juce::String (i).paddedLeft ('0', 5) + ".wav", recipe);
        }
        std::printf ("%d files of 441 samples in ten subfolders, interface at %d %%\n", numFiles, scale);

        // The window as the application builds it: the content inside the scaled surface.
        auto owned = std::make_unique<MainComponent>();
        auto& main = *owned;
        auto content = std::make_unique<tamRescale::AppContent> (std::move (owned), "trimwell", juce::Font (18.0f));
        content->setTopLeftPosition (0, 0);
        content->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        content->setVisible (true);
        content->getSurface().setScale (scale, false);
        std::unique_ptr<QueuedXEventsPump> xEvents;
        if (withPump)
            xEvents = std::make_unique<QueuedXEventsPump> (*content);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
        finishStartupSplash (main);

        {
            const auto t0 = juce::Time::getHighResolutionTicks();
            main.setTargetFolder (target);
            if (! pumpUntil ([&]
                             { return bench::statusLabelOf (main)->getText() == "Files ready\nClick on START to start the process"; },
                             20.0 * 60.0 * 1000.0))
                std::printf ("  the preflight did not end; status: %s\n", bench::statusLabelOf (main)->getText().toRawUTF8());
            std::printf ("  preflight        wall %8.0f ms\n", bench::millisecondsSince (t0));
        }

        const auto full = oneRun (main, target, StopBy::nothing, 0);
        printRun ("full run", full);
        closeDialogs (main);
        removeOutputs (target);

        for (const double fraction : fractions)
            for (const auto stopBy : { StopBy::timer, StopBy::pointer })
            {
                const auto f = oneRun (main, target, stopBy, juce::jmax (1, (int) (fraction * numFiles)));
                char what[64];
                std::snprintf (what, sizeof (what), "%s stop %2.0f %%", stopBy == StopBy::timer ? "timer" : "click", fraction * 100.0);
                printRun (what, f);
                closeDialogs (main);
                // Back to the ready state when the stop came too late to stop anything.
                pumpUntil ([&]
                           { return MainComponentTestAccess { main }.scanWorker() == nullptr; },
                           60000.0);
                removeOutputs (target);
            }

        xEvents.reset();
        content.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        target.deleteRecursively();
    }
    return 0;
}
