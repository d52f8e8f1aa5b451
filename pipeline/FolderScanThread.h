#pragma once

#include "pipeline/LookAhead.h"
#include "pipeline/PreflightFindings.h"
#include "pipeline/PreflightProbe.h"
#include "pipeline/PreflightResult.h"
#include "pipeline/PreflightSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

/** The supported input extensions, with their dot, in lower case: ".wav", ".wave", ".aif",
    ".aiff", ".flac".
*/
extern const juce::StringArray audioFileExtensions;

/** The preflight worker: takes stock of a target folder before any processing run. It collects
    the supported audio files (from the subfolders too when asked), sorts them, plans the L/R mono
    pairs, checks every file against the output settings through the audio engine, and keeps a
    report that it sends whole at most every 125 ms and once more at the end. It hands back the
    sorted file list and whether START is blocked.

    Built on the message thread with copies of everything it needs; shares with its owner only the
    cancel flag and the thread's exit flag. The callbacks are called on the worker thread, only
    when set. Needs no window and no message loop.
*/
class FolderScanThread : public juce::Thread
{
public:
    /** Nothing runs until the owner calls startThread. */
    FolderScanThread (const juce::File& root, const PreflightSettings& settings,
                      std::function<void (int done, int total)> onProgress,
                      std::function<void (const juce::String& text)> onReportText,
                      std::function<void (PreflightResult result)> onFinished);

    /** Asks the thread to stop and waits, without a time limit, until it has ended. */
    ~FolderScanThread() override;

    void run() override;

    /** True when the file's extension, lower-cased, is one of audioFileExtensions. */
    static bool isSupportedAudioFile (const juce::File& file);

    /** Appends the supported files of a folder and of its subfolders, leaving out folders whose
        names begin with "twl" in any letter case. A link counts as what it points to; every real
        folder is walked once, so links that lead back into the tree cannot repeat it. Stops early
        when the thread is asked to exit.
    */
    static void collectAudioFilesRecursive (const juce::File& folder, std::vector<juce::File>& out);

    /** Sorts by path relative to root ignoring letter case; paths that differ only in case keep
        a fixed order (by their exact text), so every preflight of a folder lists it alike.
    */
    static void sortByRelativePath (std::vector<juce::File>& files, const juce::File& root);

    juce::File root;
    PreflightSettings settings;
    std::function<void (int done, int total)> onProgress;
    std::function<void (PreflightResult result)> onFinished;
    std::function<void (const juce::String& text)> onReportText;
    juce::AudioFormatManager formatManager;
    std::atomic<bool> cancel { false };

    /** Threads that read and analyse files at once: 0 means one per core (at most one per file),
        1 a one-thread preflight. The report is the same either way. Set before starting.
    */
    int threadCount = 0;

private:
    /** Appends the supported regular files of a folder (and, when recursive, of its subfolders);
        every path found that cannot be taken (a pipe, socket or device with an audio extension, a
        name that is not UTF-8, a folder that cannot be read) gets a left-out row instead.
        shownFolder is the folder's path as the report shows it, "" for the target folder. Every
        entry is joined to its folder by its name as it stands, and anything whose path does not lie
        below `target` gets a left-out row and is never read.
    */
    static void collectInto (const juce::File& target, const juce::File& folder, const juce::String& shownFolder, bool recursive,
                             std::vector<juce::File>& out, std::vector<juce::String>& leftOut,
                             std::set<std::string>& walkedFolders);

    /** True once the owner has asked the preflight to stop. */
    bool stopRequested() const;

    /** Sends the whole report when forced or when 125 ms have passed since the last send. */
    void publishReport (PreflightFindings& findings, bool force);

    /** The body of run. */
    void scanAndReport();

    /** The supported files of the target folder (its subfolders too when asked), sorted; the
        rows of the paths left out go to leftOut.
    */
    std::vector<juce::File> collectFiles (std::vector<juce::String>& leftOut) const;

    /** The name a file has in the report: its path relative to the target folder when subfolders
        are walked, else its file name; names shown as they are on disk (a backslash stays one).
    */
    juce::String displayName (const juce::File& file) const;

    /** Finds the L/R pairs, notes their members, and adds a row for each pair (and the too-large
        line, which blocks START, for a pair that does not fit the memory budget).
    */
    void planPairs (PreflightFindings& findings, const std::vector<juce::File>& files);

    /** Every file's placeholder and checks, in order, with helpers reading ahead. Returns false
        when the preflight is to stop.
    */
    bool checkAllFiles (PreflightFindings& findings, const std::vector<juce::File>& files);

    /** The per-file loop of checkAllFiles; members[i] says whether files[i] is in a planned pair. */
    bool checkInOrder (PreflightFindings& findings, const std::vector<juce::File>& files,
                       const std::vector<char>& members);

    /** The checks of one file (index from 0); updates its row and the findings. Returns false
        when the preflight is to stop at once.
    */
    bool checkPreflightFile (PreflightFindings& findings, int index, const juce::File& file,
                             const juce::String& name, int rowIndex, bool member);

    /** What the helpers read of files[index] ahead of its turn, while the file is unchanged;
        empty without helpers.
    */
    PreflightProbe readAhead (int index, const juce::File& file);

    /** A read that failed during the checks: false when a stop explains it; otherwise the row
        becomes the read-failure row and the preflight goes on (true).
    */
    bool endWithReadFailure (PreflightFindings& findings, int index, const juce::String& name, int rowIndex);

    LookAhead<PreflightProbe>* lookAhead = nullptr;   // during checkAllFiles only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderScanThread)
};
