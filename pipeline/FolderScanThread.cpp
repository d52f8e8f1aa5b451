#include "pipeline/FolderScanThread.h"

#include "engine/LiteralPaths.h"
#include "engine/platform/FolderListing.h"
#include "pipeline/PairMemoryGuard.h"
#include "pipeline/PreflightReport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
/** True when the name (raw bytes) ends in one of audioFileExtensions, in any letter case. */
bool hasSupportedExtension (const std::string& name)
{
    const auto dot = name.rfind ('.');

    if (dot == std::string::npos)
        return false;

    std::string extension = name.substr (dot);

    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

    return audioFileExtensions.contains (juce::String::fromUTF8 (extension.c_str(), (int) extension.size()));
}

juce::String describeNotAFile (FileKind kind)
{
    if (kind == FileKind::pipe)
        return "a named pipe (FIFO)";

    return kind == FileKind::socket ? "a socket" : "a device";
}

/** True for a folder name whose first three characters are "twl" in any letter case: the output
    folders of processing runs, which are never walked.
*/
bool isOutputFolderLike (const std::string& name)
{
    const auto lower = [] (char c)
    { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; };
    return name.size() >= 3 && lower (name[0]) == 't' && lower (name[1]) == 'w' && lower (name[2]) == 'l';
}

void appendLeftOutSummary (PreflightFindings& findings)
{
    if (findings.leftOutRows.empty())
        return;

    if (! findings.reportLines.empty() && findings.reportLines.back().isNotEmpty())
        findings.reportLines.emplace_back();

    findings.reportLines.push_back (leftOutSummaryLine ((int) findings.leftOutRows.size()));
    findings.reportLines.emplace_back();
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
    std::vector<juce::String> leftOut;
    std::set<std::string> walkedFolders;
    collectInto (folder, folder, {}, true, out, leftOut, walkedFolders);
}

void FolderScanThread::collectInto (const juce::File& target, const juce::File& folder, const juce::String& shownFolder, bool recursive,
                                    std::vector<juce::File>& out, std::vector<juce::String>& leftOut,
                                    std::set<std::string>& walkedFolders)
{
    if (! folder.isDirectory())
        return;

    // A link back to this folder or to one of its parents would repeat the tree until paths
    // ran out; every real folder is therefore walked once, whichever way it is reached.
    const auto real = canonicalPath (folder);

    if (real.empty() || ! walkedFolders.insert (real).second)
        return;

    // The system's own listing: JUCE's would silently drop names that are not UTF-8 and show an
    // unreadable folder as an empty one.
    const auto listing = listFolder (folder);
    const auto shown = [&] (const juce::String& name)
    { return shownFolder.isEmpty() ? name : shownFolder + "/" + name; };
    // The name is the entry's own, whatever it holds: "~", "..d" or "a\b" name entries of this folder.
    const auto childOf = [&] (const FolderEntry& entry)
    { return childFileLiterally (folder, juce::String::fromUTF8 (entry.name.c_str(), (int) entry.name.size())); };
    const auto outsideTarget = [&] (const FolderEntry& entry)
    { return ! liesBelowFolder (target, childOf (entry)); };

    if (listing.error != 0 && ! juce::Thread::currentThreadShouldExit())
        leftOut.push_back (leftOutRow (shownFolder.isEmpty() ? escapeControlCharacters (folder.getFullPathName()) : shownFolder,
                                       "this folder cannot be read (" + juce::String (std::strerror (listing.error))
                                           + "); no file in it is included."));

    for (const auto& entry : listing.entries)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;

        const bool validName = isValidUtf8 (entry.name);
        const auto shownName = shown (nameFromBytes (entry.name));

        if (entry.kind == FileKind::folder)
        {
            if (! recursive || isOutputFolderLike (entry.name))
                continue;

            if (validName && outsideTarget (entry))
                leftOut.push_back (leftOutRow (shownName, "the folder lies outside the target folder; no file in it is read."));
            else if (validName)
                collectInto (target, childOf (entry), shownName, true, out, leftOut, walkedFolders);
            else
                leftOut.push_back (leftOutRow (shownName, "the folder's name is not valid UTF-8, so no file in it is included; rename it to include them."));

            continue;
        }

        if (entry.kind == FileKind::missing || ! hasSupportedExtension (entry.name))
            continue;

        if (! validName)
            leftOut.push_back (leftOutRow (shownName, "the name is not valid UTF-8, so the file is not included; rename it to include it."));
        else if (outsideTarget (entry))
            leftOut.push_back (leftOutRow (shownName, "the path lies outside the target folder; it is not read."));
        else if (entry.kind == FileKind::regularFile)
            out.push_back (childOf (entry));
        else if (entry.kind == FileKind::unreadable)
            leftOut.push_back (leftOutRow (shownName, "it cannot be read (" + juce::String (std::strerror (entry.error)) + ")."));
        else
            leftOut.push_back (leftOutRow (shownName, describeNotAFile (entry.kind) + ", not an audio file; it is not read."));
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

std::vector<juce::File> FolderScanThread::collectFiles (std::vector<juce::String>& leftOut) const
{
    std::vector<juce::File> files;
    std::set<std::string> walkedFolders;
    collectInto (root, root, {}, settings.includeSubfolders, files, leftOut, walkedFolders);
    sortByRelativePath (files, root);
    return files;
}

juce::String FolderScanThread::displayName (const juce::File& file) const
{
    // A line break in a name must not split the file's row; a backslash is part of a name and is
    // shown as it is.
    const auto below = settings.includeSubfolders ? pathBelowFolder (root, file) : juce::String();
    return escapeControlCharacters (below.isNotEmpty() ? below : file.getFileName());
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

        findings.pairRows.push_back (pairRow (pair.fileIndex, leftLabel, rightLabel, escapeControlCharacters (outputName)));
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
    auto files = collectFiles (findings.leftOutRows);

    appendReportHeader (findings.reportLines, root, (int) files.size());

    // What was found and is not taken stands right below the count, and the report ends saying so.
    findings.reportLines.insert (findings.reportLines.end(), findings.leftOutRows.begin(), findings.leftOutRows.end());
    publishReport (findings, true);

    if (files.empty())
    {
        appendNoFilesLines (findings.reportLines);
        appendLeftOutSummary (findings);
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
    appendLeftOutSummary (findings);
    publishReport (findings, true);

    if (onFinished)
        onFinished (PreflightResult { std::move (files), findings.startBlocked });
}
