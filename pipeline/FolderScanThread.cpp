#include "pipeline/FolderScanThread.h"

#include "pipeline/PairMemoryGuard.h"
#include "pipeline/PreflightReport.h"

#include <algorithm>
#include <cstdlib>
#include <new>

const juce::StringArray audioFileExtensions { ".wav", ".wave", ".aif", ".aiff", ".flac" };

namespace
{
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
}   // namespace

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
        return a.first.compare (b.first) < 0; });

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

    const auto text = joinReportLines (findings.reportLines);

    // The interval runs from the send itself, so time spent joining a long report never brings
    // two sends closer together than the throttle allows.
    findings.lastPublishMs = juce::Time::getMillisecondCounter();
    onReportText (text);
}

std::vector<juce::File> FolderScanThread::collectFiles() const
{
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
    return files;
}

juce::String FolderScanThread::displayName (const juce::File& file) const
{
    return settings.includeSubfolders ? file.getRelativePathFrom (root).replaceCharacter ('\\', '/')
                                      : file.getFileName();
}

void FolderScanThread::planPairs (PreflightFindings& findings, const std::vector<juce::File>& files)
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

bool FolderScanThread::checkAllFiles (PreflightFindings& findings, const std::vector<juce::File>& files)
{
    const int total = (int) files.size();
    std::vector<char> members ((size_t) total);

    for (size_t i = 0; i < files.size(); ++i)
        members[i] = findings.pairMembers.count (files[i].getFullPathName()) > 0;

    // Helpers read and analyse the files ahead; the findings take their results in file order.
    // Each file's passes are separate pieces of work, so one long file does not hold up the rest.
    const int threads = lookAheadThreads (threadCount, total);
    LookAhead<PreflightProbe> ahead (threads, total * preflightPasses, 4 * preflightPasses * threads, [&] (int i, juce::AudioFormatManager& formats)
                                     {
        const auto file = (size_t) (i / preflightPasses);
        return probePreflightPass (formats, files[file], settings, members[file] != 0, i % preflightPasses); });
    lookAhead = &ahead;
    const bool completed = checkInOrder (findings, files, members);
    lookAhead = nullptr;
    return completed;
}

bool FolderScanThread::checkInOrder (PreflightFindings& findings, const std::vector<juce::File>& files,
                                     const std::vector<char>& members)
{
    const int total = (int) files.size();

    for (int i = 0; i < total; ++i)
    {
        if (stopRequested())
            return false;

        if (onProgress)
            onProgress (i + 1, total);

        const auto& file = files[(size_t) i];
        const bool member = members[(size_t) i] != 0;
        const auto name = displayName (file);

        // The placeholder keeps the file's place in the list; its row replaces it.
        const int rowIndex = (int) findings.reportLines.size();
        findings.reportLines.push_back (placeholderRow (name));
        publishReport (findings, false);

        if (! checkPreflightFile (findings, i, file, name, rowIndex, member))
            return false;
    }

    return true;
}

void FolderScanThread::scanAndReport()
{
    PreflightFindings findings;
    auto files = collectFiles();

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

    if (settings.joinLRMonoPairs)
        planPairs (findings, files);

    // A stop noticed among the files ends the preflight without a further report.
    if (! checkAllFiles (findings, files))
        return;

    appendPreflightSummary (findings, settings);
    publishReport (findings, true);

    if (onFinished)
        onFinished (PreflightResult { std::move (files), findings.startBlocked });
}
