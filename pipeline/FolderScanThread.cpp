#include "pipeline/FolderScanThread.h"

#include "engine/BufferOps.h"
#include "pipeline/PreflightReport.h"

#include <algorithm>
#include <cstdlib>
#include <new>

const juce::StringArray audioFileExtensions { ".wav", ".wave", ".aif", ".aiff", ".flac" };

namespace
{
// A pair is joined in memory: both sides, the resampled result and the work buffers.
bool pairTooLargeForMemory (const LRPair& pair, int targetSampleRate)
{
    if (pair.sampleRate < 1 || pair.length < 1 || pair.length > 2147483639)
        return true;

    const double ratio = targetSampleRate > 0 ? (double) targetSampleRate / (double) pair.sampleRate : 1.0;
    const double need = (double) pair.length * 8.0 * (3.0 * ratio + 3.0);
    return need > (double) inMemoryBudgetMB() * 1048576.0;
}

/** The folder's real path with every link resolved, or "" when it has none (gone meanwhile). */
std::string canonicalPath (const juce::File& folder)
{
    std::string result;

    if (char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
    {
        result = resolved;
        std::free (resolved);
    }

    return result;
}
} // namespace

//==============================================================================
FolderScanThread::FolderScanThread (const juce::File& rootFolder, const PreflightSettings& preflightSettings,
                                    std::function<void (int, int)> progress,
                                    std::function<void (const juce::String&)> reportText,
                                    std::function<void (PreflightResult)> finished)
    : juce::Thread ("Tamvox_trimwell_FolderScanThread"),
      root (rootFolder),
      settings (preflightSettings),
      onProgress (std::move (progress)),
      onFinished (std::move (finished)),
      onReportText (std::move (reportText))
{
    formatManager.registerBasicFormats();
}

FolderScanThread::~FolderScanThread()
{
    cancel = true;
    signalThreadShouldExit();
    stopThread (-1);
}

void FolderScanThread::run()
{
    try
    {
        scanAndReport();
    }
    catch (const std::bad_alloc&)
    {
        if (onReportText)
            onReportText ("Not enough memory to complete preflight safely.");

        if (onFinished)
            onFinished (PreflightResult { {}, true });
    }
}

bool FolderScanThread::stopRequested() const
{
    return threadShouldExit() || cancel.load();
}

//==============================================================================
bool FolderScanThread::isSupportedAudioFile (const juce::File& file)
{
    return audioFileExtensions.contains (file.getFileExtension().toLowerCase());
}

void FolderScanThread::collectAudioFilesRecursive (const juce::File& folder, std::vector<juce::File>& out)
{
    std::set<std::string> walkedFolders;
    collectInto (folder, out, walkedFolders);
}

void FolderScanThread::collectInto (const juce::File& folder, std::vector<juce::File>& out,
                                    std::set<std::string>& walkedFolders)
{
    if (! folder.isDirectory())
        return;

    // A link back to this folder or to one of its parents would repeat the tree until paths
    // ran out; every real folder is therefore walked once, whichever way it is reached.
    const auto real = canonicalPath (folder);

    if (real.empty() || ! walkedFolders.insert (real).second)
        return;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        if (juce::Thread::currentThreadShouldExit())
            return;

        if (child.isDirectory())
        {
            if (! child.getFileName().substring (0, 3).equalsIgnoreCase ("twl"))
                collectInto (child, out, walkedFolders);
        }
        else if (child.existsAsFile() && isSupportedAudioFile (child))
        {
            out.push_back (child);
        }
    }
}

void FolderScanThread::sortByRelativePath (std::vector<juce::File>& files, const juce::File& rootFolder)
{
    std::vector<std::pair<juce::String, juce::File>> keyed;
    keyed.reserve (files.size());

    for (auto& f : files)
        keyed.emplace_back (f.getRelativePathFrom (rootFolder), f);

    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b)
    {
        const int ignoringCase = a.first.compareIgnoreCase (b.first);

        if (ignoringCase != 0)
            return ignoringCase < 0;

        // Linux folders hold "a.wav" and "A.wav" side by side: their order must not be chance.
        return a.first.compare (b.first) < 0;
    });

    for (size_t i = 0; i < files.size(); ++i)
        files[i] = keyed[i].second;
}

//==============================================================================
void FolderScanThread::publishReport (PreflightFindings& findings, bool force)
{
    if (! onReportText)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    if (! force && findings.lastPublishMs != 0 && (juce::uint32) (now - findings.lastPublishMs) < 125)
        return;

    findings.lastPublishMs = now;

    juce::String text;
    size_t total = 0;

    for (auto& line : findings.reportLines)
        total += line.getNumBytesAsUTF8() + 1;

    text.preallocateBytes (total);

    for (auto& line : findings.reportLines)
    {
        text += line;
        text += "\n";
    }

    onReportText (text);
}

void FolderScanThread::scanAndReport()
{
    PreflightFindings findings;
    std::vector<juce::File> files;

    if (settings.includeSubfolders)
    {
        collectAudioFilesRecursive (root, files);
    }
    else if (root.isDirectory())
    {
        for (const auto& child : root.findChildFiles (juce::File::findFiles, false, "*"))
        {
            if (juce::Thread::currentThreadShouldExit())
                break;

            if (child.existsAsFile() && isSupportedAudioFile (child))
                files.push_back (child);
        }
    }

    sortByRelativePath (files, root);

    appendReportHeader (findings.reportLines, root, (int) files.size());
    publishReport (findings, true);

    if (files.empty())
    {
        appendNoFilesLines (findings.reportLines);
        publishReport (findings, true);

        if (onFinished)
            onFinished (PreflightResult { {}, false });

        return;
    }

    const int total = (int) files.size();

    auto displayName = [this] (const juce::File& f)
    {
        return settings.includeSubfolders ? f.getRelativePathFrom (root).replaceCharacter ('\\', '/')
                                          : f.getFileName();
    };

    if (settings.joinLRMonoPairs)
    {
        findings.pairScan = findLRPairs (formatManager, files, root, settings.includeSubfolders);

        for (auto& pair : findings.pairScan.pairs)
        {
            findings.pairMembers.insert (pair.left.getFullPathName());
            findings.pairMembers.insert (pair.right.getFullPathName());
        }

        for (auto& pair : findings.pairScan.pairs)
        {
            const auto extension = settings.preserveOriginalFormat ? pair.left.getFileExtension().toLowerCase()
                                                                   : juce::String (".wav");
            const auto outputName = pair.baseName + "_ST" + extension;
            const auto leftLabel = displayName (pair.left);
            const auto rightLabel = displayName (pair.right);

            if (pairTooLargeForMemory (pair, settings.targetSampleRate))
            {
                findings.reportLines.push_back (pairTooLargeLine (leftLabel, rightLabel));
                findings.startBlocked = true;
            }

            findings.pairRows.push_back (pairRow (pair.fileIndex, leftLabel, rightLabel, outputName));
        }
    }

    for (int i = 0; i < total; ++i)
    {
        if (stopRequested())
            return;

        if (onProgress)
            onProgress (i + 1, total);

        const auto& file = files[(size_t) i];
        const bool member = findings.pairMembers.count (file.getFullPathName()) > 0;
        const auto name = displayName (file);

        const int rowIndex = (int) findings.reportLines.size();
        findings.reportLines.push_back (placeholderRow (name));
        publishReport (findings, false);

        if (! checkPreflightFile (findings, i, file, name, rowIndex, member))
            return;
    }

    appendPreflightSummary (findings, settings);
    publishReport (findings, true);

    if (onFinished)
        onFinished (PreflightResult { std::move (files), findings.startBlocked });
}
