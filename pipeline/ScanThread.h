#pragma once

#include "engine/LRPairFinder.h"
#include "pipeline/RunLog.h"
#include "pipeline/RunOutcome.h"
#include "pipeline/ScanSettings.h"

struct RunContext;
class OutputFolderClaim;

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The processing worker: one run over the files that the last preflight found. It re-validates
    every file and L/R pair and refuses the whole run before anything is created on disk, makes the
    output folder ("twl", or the first free "twl_2", "twl_3", ...; never one that another run has
    just taken) with its mono and stereo folders, keeps the run log there, and handles every file
    in the list's order. It holds its output folder open for the whole run and publishes only into
    it: once the folder has been moved or deleted, the files left fail and nothing is made again.

    It shares nothing with its owner but `cancel`, the thread's exit flag and the one atomic through
    which a STOP and the run's own end agree on which came first (requestStop), and reports only
    through the callbacks, which it calls on its own thread. Set the callbacks before starting it.
*/
class ScanThread : public juce::Thread
{
public:
    /** Why a run was refused or aborted. */
    enum class ErrorKind : int
    {
        outputFolder,   // the output folder or one of its sub-folders could not be created
        processing      // a file or pair failed re-validation, a pair is too large, or memory ran out
    };

    /** A worker for one run; start it with startThread. The file list holds full paths. */
    ScanThread (juce::File root, std::vector<juce::String> files, ScanSettings settings);

    /** Stops the run and waits, without a time limit, for the thread to end. */
    ~ScanThread() override;

    /** The run; catches only std::bad_alloc, which ends the run with onError. */
    void run() override;

    juce::File root;                   // the target folder
    std::vector<juce::String> files;   // full paths, in the preflight's sorted order
    ScanSettings settings;             // the run's settings

    std::function<void (const juce::String& line)> onLogLine;

    /** Before each file: its number, the count and its name as shown, control characters escaped
        (as they are in the refusals that onError passes on).
    */
    std::function<void (int done, int total, const juce::String& fileName)> onProgress;
    std::function<void (const juce::File& outputFolder, const juce::File& logFile)> onOutputReady;

    /** Once, after the summary (also after a stop): the output folder, the log file, the outputs
        written, the number of source files, and what went wrong on the way (failed files, an
        output folder moved or deleted meanwhile, a log file cut short or never created).
    */
    std::function<void (const juce::File& outputFolder, const juce::File& logFile, int outputsWritten, int sourceFiles,
                        const RunOutcome& outcome)>
        onFinished;
    std::function<void (ErrorKind kind, const juce::String& message)> onError;

    juce::AudioFormatManager formatManager;   // every reader of the run is opened through it
    std::atomic<bool> cancel { false };       // set by the owner, with signalThreadShouldExit, to stop

    /** The user's STOP, from any thread. Returns true when the run takes it: cancel and the exit
        flag are set and the run ends with the stopped summary, even when its last file was already
        under way. Returns false when the run has passed its last file and is ending complete: its
        summary says so and onFinished is on its way, so there is nothing left to stop.
    */
    bool requestStop();

    /** Threads that read and analyse files ahead of the run: 0 means one per core (at most one per
        file), 1 a one-thread run. Names, log, counters and outputs are the same either way. Set
        before starting.
    */
    int threadCount = 0;

    /** Test hook: called on a helper thread right after it re-validated files[index], before the
        run's thread may take its verdict. Set before starting.
    */
    std::function<void (int index)> onAheadVerdict;

    /** Test hook: called on the run's thread with each free output folder name it has chosen,
        right before it tries to create it. Set before starting.
    */
    std::function<void (const juce::File& candidate)> onOutputFolderChosen;

private:
    void processFiles();
    bool stopRequested() const;

    /** After the loop: true when a STOP was taken first (see requestStop). Otherwise no STOP can be
        taken any more and the run ends complete.
    */
    bool stopTakenBeforeTheEnd();

    // Who decided how the run ends: the owner's STOP or the run's own end, whichever came first.
    enum EndState : int
    {
        running,
        stopTaken,
        endingComplete
    };
    std::atomic<int> endState { running };

    /** Calls onError, when set. */
    void refuse (ErrorKind kind, const juce::String& message);

    /** Re-validates one file, or takes a helper's answer for it. Returns false when the run ends
        here: refused through onError, or stopped during the check.
    */
    bool checkForRun (const juce::File& file, bool pairMember, std::optional<juce::String> known);

    /** Every file, then every member of every L/R pair (found into `scan` when joining is on),
        checked again against the run's settings, and every pair against the memory budget.
        Returns false when the run ends here: refused through onError, or stopped (silently).
    */
    bool revalidate (LRPairScan& scan);
    bool revalidateFiles();                    // the files, judged at once on helpers
    bool revalidatePairs (LRPairScan& scan);   // the pairs' members and their memory

    /** Creates and claims the output folder (the first free of "twl", "twl_2", ...: a name taken
        by another run meanwhile is passed over) and, unless mono and stereo share it, its
        "Mono Files" and "Stereo Files" folders. Returns null after refusing the run, and removing
        what it made, when one of them could not be created.
    */
    std::unique_ptr<OutputFolderClaim> createOutputFolders (juce::File& monoFolder, juce::File& stereoFolder);

    /** Refuses the run for its output folder, naming `reason` when there is one. */
    void refuseOutputFolder (const juce::String& reason);

    /** Opens the run log in the output folder; a log that cannot be created only costs the file:
        a warning goes to onLogLine and every line still reaches it.
    */
    void openRunLog (RunLog& log, const juce::File& outputFolder);

    /** The per-file loop, in the list's order, until the end or a stop. Once the output folder is
        no longer in place, every file left fails without being read, and folderLost is set.
        Returns true when a stop ended it before the last file was handled.
    */
    bool processEveryFile (RunContext& run, const OutputFolderClaim& claim, bool& folderLost);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanThread)
};

/** Test hook: called on a run's own thread at the start of each file's turn with the file's number
    (from 1), before the run looks for a stop, and once more with the number of files + 1 once the
    loop is over, before the run decides whether it ends stopped or complete. A test holds the run
    there to order a STOP against it. Set or clear it only while no run is in progress; an empty
    function removes it.
*/
void setFileTurnHook (std::function<void (int fileNumber)> hook);
