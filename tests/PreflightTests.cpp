// The preflight worker on a real thread over generated project folders: the report it sends, the
// result it hands back and its progress calls. Every wait has a deadline.

#include "engine/BufferOps.h"
#include "pipeline/FolderScanThread.h"
#include "pipeline/PreflightReport.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

using namespace testsupport;

namespace
{
// Two minutes, the longest any wait on a worker thread here may take before the test fails.
constexpr int deadlineMs = 120000;

/** Everything a preflight called back with, in order. */
struct PreflightRecord
{
    // Guards every vector below, since the worker calls back on its own thread while the test
    // thread reads.
    std::mutex lock;
    // (done, total) pairs in the order the progress callback got them.
    std::vector<std::pair<int, int>> progress;
    std::vector<juce::String> reports;
    // Millisecond counter at each report, parallel to reports, for the throttle test.
    std::vector<juce::uint32> reportTimes;
    // runPreflight expects exactly one result here; a cancelled run leaves it empty.
    std::vector<PreflightResult> finished;

    // Each report is the whole text so far, so the last is the fullest; an empty string when none
    // was sent.
    juce::String lastReport()
    {
        std::lock_guard<std::mutex> g (lock);
        return reports.empty() ? juce::String() : reports.back();
    }

    /** The last report's lines (without the empty piece after the final line end). */
    std::vector<juce::String> lines()
    {
        // The report ends every line with "\n"; dropping that last character before splitting
        // keeps fromLines from adding an empty line, so indexes match the report's own lines.
        auto text = lastReport();
        EXPECT_TRUE (text.endsWith ("\n"));
        std::vector<juce::String> result;

        for (auto& l : juce::StringArray::fromLines (text.dropLastCharacters (1)))
            result.push_back (l);

        return result;
    }
};

// All three callbacks write into record, which is captured by reference and so must outlive the
// worker.
std::unique_ptr<FolderScanThread> makeWorker (const juce::File& root, const PreflightSettings& settings,
                                              PreflightRecord& record,
                                              std::function<void (int)> onProgressExtra = {})
{
    return std::make_unique<FolderScanThread> (
        root, settings,
        [&record, onProgressExtra] (int done, int total)
        {
            {
                std::lock_guard<std::mutex> g (record.lock);
                record.progress.emplace_back (done, total);
            }

            // The extra hook runs after the lock is released, so it can act on the worker, as the
            // cancel test does, without holding record's lock.
            if (onProgressExtra)
                onProgressExtra (done);
        },
        [&record] (const juce::String& text)
        {
            std::lock_guard<std::mutex> g (record.lock);
            record.reports.push_back (text);
            record.reportTimes.push_back (juce::Time::getMillisecondCounter());
        },
        [&record] (PreflightResult result)
        {
            std::lock_guard<std::mutex> g (record.lock);
            record.finished.push_back (std::move (result));
        });
}

/** Runs a preflight to its end (or fails the test at the deadline). */
void runPreflight (const juce::File& root, const PreflightSettings& settings, PreflightRecord& record)
{
    // Runs the worker on its own thread and blocks the test thread until it exits or the deadline
    // passes; the worker is destroyed on return.
    auto worker = makeWorker (root, settings, record);
    worker->startThread (juce::Thread::Priority::normal);
    ASSERT_TRUE (worker->waitForThreadToExit (deadlineMs)) << "preflight did not end in time";
    ASSERT_EQ (record.finished.size(), 1u);
}

// Builds the expected header with the same function the worker uses, so tests check its place and
// line count without restating its text.
std::vector<juce::String> header (const juce::File& root, int count)
{
    std::vector<juce::String> lines;
    appendReportHeader (lines, root, count);
    return lines;
}

// Expected summary for a run with no section rows, large files or blocked start; an empty action
// line is left out, matching summaryActionLine giving none.
std::vector<juce::String> plainSummary (const juce::String& actionLine, const juce::String& verdict)
{
    std::vector<juce::String> lines { "", "Output format: preserve each source format.",
                                      "Rewritten FLAC files do not preserve tags or artwork.",
                                      "Preflight summary:", "" };
    if (actionLine.isNotEmpty())
        lines.push_back (actionLine);

    lines.insert (lines.end(), { "", "Output settings: preserve sample rate, preserve bit depth, no normalisation.",
                                 "", verdict, "" });
    return lines;
}

std::vector<juce::String> concat (std::vector<juce::String> a, const std::vector<juce::String>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

bool contains (const std::vector<juce::String>& lines, const juce::String& line)
{
    return std::find (lines.begin(), lines.end(), line) != lines.end();
}

// Paths relative to root, the form the report rows and the expected lists use.
std::vector<juce::String> relativeNames (const std::vector<juce::File>& files, const juce::File& root)
{
    std::vector<juce::String> names;

    for (auto& f : files)
        names.push_back (f.getRelativePathFrom (root));

    return names;
}

// Whole report lines shared by the tests below; each must match the report exactly.
const juce::String noChanges = "No changes needed. All files will be copied to the output folders as-is.";
const juce::String nothingFound = "No duplicate, empty, or clipped files detected.";
const juce::String blockedLine = "START blocked. No files will be processed. Resolve the file or output-setting errors above.";
// The separator errorRow puts between a file name and its message.
const juce::String emDash = juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));

/** A WAV whose first "data" chunk is whole but whose second claims far more than the file holds:
    its container passes, but reading its samples runs past the end of the file.
*/
juce::MemoryBlock wavWithOverlongSecondDataChunk()
{
    const std::uint32_t claimed = 4000000;
    std::vector<std::int32_t> ramp;

    for (int i = 0; i < 100; ++i)
        ramp.push_back (i * 100);

    // The RIFF size 4 + 24 + 8 + 200 + 8 + claimed counts the form type, the fmt chunk, the first
    // data chunk with its 200 bytes (100 samples of 2 bytes) and the second data header plus the
    // claimed size, so the container sizes agree while only 4 bytes of the second body exist.
    return ChunkFile ("RIFF", "WAVE", Endian::little)
        .containerSize (4 + 24 + 8 + 200 + 8 + claimed)
        .chunk ("fmt ", wavFmt (1, 48000, 16))
        .chunk ("data", pcmBytes (ramp, 16, Endian::little))
        .chunkWithSize ("data", claimed, ByteWriter().u32 (12345, Endian::little).block())
        .build();
}
}   // namespace

//==============================================================================
TEST (PreflightCollection, ExtensionsHiddenFilesTwlFoldersAndDanglingLinks)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());

    // Every file holds text, not audio, so only names and folders decide what is collected. As the
    // expected list shows, the five extensions match in any case; .aifc, .mp3, no extension and a
    // file merely named "wav" are left out; folders whose names start with "twl" in any case are
    // skipped, while a file named twl.wav and the folder "tw" are kept; "._" files are kept.
    for (auto name : { "a.wav", "b.WAV", "c.Wave", "d.aif", "e.AIFF", "f.flac", "._take.wav", "twl.wav",
                       "tw/g.wav", "deep/er/h.aiff", "TWL_2/x.wav", "twlBackup/y.wav", "Twl/z.wav",
                       "no.aifc", "no.mp3", "noextension", "wav", "deep/no.txt" })
        folder.addText (name, "not audio");

    // Links whose targets do not exist are dropped, whether named like a file or a folder.
    folder.addLink ("gone.wav", dir / "missing.wav");
    folder.addLink ("gone folder", dir / "missing folder");

    std::vector<juce::File> files;
    FolderScanThread::collectAudioFilesRecursive (dir.path(), files);
    // Sorting ignores case on the whole relative path, so "deep/er/h.aiff" falls between d.aif and
    // e.AIFF.
    FolderScanThread::sortByRelativePath (files, dir.path());

    const std::vector<juce::String> expected { "._take.wav", "a.wav", "b.WAV", "c.Wave", "d.aif", "deep/er/h.aiff",
                                               "e.AIFF", "f.flac", "tw/g.wav", "twl.wav" };
    EXPECT_EQ (relativeNames (files, dir.path()), expected);

    EXPECT_TRUE (FolderScanThread::isSupportedAudioFile (juce::File ("/x/y.FLAC")));
    // Only the last extension counts, so a backup suffix leaves the file out.
    EXPECT_FALSE (FolderScanThread::isSupportedAudioFile (juce::File ("/x/y.flac.bak")));
    EXPECT_EQ (audioFileExtensions, juce::StringArray ({ ".wav", ".wave", ".aif", ".aiff", ".flac" }));
}

TEST (PreflightCollection, LinkCyclesAreWalkedOnceAndOutsideFoldersStillWalked)
{
    ScratchFolder dir;
    ProjectFolder outside (dir / "outside");
    ProjectFolder folder (dir / "project");
    outside.addText ("o.wav", "x");
    folder.addText ("a/x.wav", "x");
    folder.addLink ("a/loop", folder.root());       // back to the target folder
    folder.addLink ("a/self", folder.file ("a"));   // to its own folder
    folder.addLink ("b/up", folder.file ("a"));     // a second way into a
    folder.addLink ("ext", outside.root());         // outside the tree: walked

    std::vector<juce::File> files;
    FolderScanThread::collectAudioFilesRecursive (folder.root(), files);
    FolderScanThread::sortByRelativePath (files, folder.root());

    // "a" is reached directly and through "b/up"; whichever way comes first, it is listed once.
    ASSERT_EQ (files.size(), 2u);
    EXPECT_TRUE (files[0].getFileName() == "x.wav");
    // The outside folder is listed under the link's name inside the project, not by its own
    // location.
    EXPECT_EQ (files[1].getRelativePathFrom (folder.root()), "ext/o.wav");
}

TEST (PreflightCollection, SortIgnoresCaseAndBreaksTiesByExactPath)
{
    const juce::File root ("/r");
    // Case is ignored first; paths equal apart from case then order by exact text, uppercase
    // first: "A.wav" before "a.wav", and "C/b.wav", "c/B.wav", "c/b.wav" in that order.
    const std::vector<juce::String> expected { "A.wav", "a.wav", "b.wav", "c/a.wav", "C/b.wav", "c/B.wav", "c/b.wav" };
    std::vector<juce::String> names { "c/b.wav", "b.wav", "c/a.wav", "a.wav", "C/b.wav", "A.wav", "c/B.wav" };

    // Every starting order gives the same list.
    for (int round = 0; round < 20; ++round)
    {
        // Rotating by 1 to 3 places and reversing every other round gives varied starting orders
        // from the same names.
        std::rotate (names.begin(), names.begin() + 1 + round % 3, names.end());

        if (round % 2 == 1)
            std::reverse (names.begin(), names.end());

        std::vector<juce::File> files;

        for (auto& n : names)
            files.push_back (root.getChildFile (n));

        FolderScanThread::sortByRelativePath (files, root);
        EXPECT_EQ (relativeNames (files, root), expected);
    }
}

//==============================================================================
TEST (Preflight, EmptyOrMissingFolderEndsWithNoFilesAndStartFree)
{
    ScratchFolder dir;
    ProjectFolder folder (dir / "Empty Project");
    folder.addText ("notes.txt", "no audio here");
    // Files under a twl folder are not collected, so this folder counts as empty, like the missing
    // one.
    folder.addText ("twl/old.wav", "an old output");

    for (auto root : { folder.root(), dir / "missing" })
    {
        PreflightRecord record;
        runPreflight (root, {}, record);

        // A header with a count of zero is followed only by the no-files line; no summary is
        // produced.
        EXPECT_EQ (record.lines(), concat (header (root, 0), { "No supported audio files found.", "" }));
        EXPECT_TRUE (record.finished[0].files.empty());
        EXPECT_FALSE (record.finished[0].startBlocked);
        // With no files the progress callback is never called.
        EXPECT_TRUE (record.progress.empty());
    }
}

TEST (Preflight, OneMonoFileWholeReport)
{
    ScratchFolder dir;
    ProjectFolder folder (dir / "Session");
    const auto file = folder.add ("Kick.wav", { Signal::mono });

    PreflightRecord record;
    runPreflight (folder.root(), {}, record);

    const auto expected = concat (concat (header (folder.root(), 1),
                                          { "001 Kick.wav (mono, size " + sizeText (file.getSize()) + ")" }),
                                  plainSummary (noChanges, nothingFound));
    EXPECT_EQ (record.lines(), expected);
    // The first 20 characters are exactly the 19-character heading and its line end, so nothing
    // precedes it.
    EXPECT_EQ (record.lastReport().substring (0, 20), "Target folder path:\n");
    EXPECT_EQ (record.finished[0].files, std::vector<juce::File> { file });
    EXPECT_FALSE (record.finished[0].startBlocked);
    // One progress call per file, giving files done and the total.
    EXPECT_EQ (record.progress, (std::vector<std::pair<int, int>> { { 1, 1 } }));
}

TEST (Preflight, SubfoldersOnAndOff)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());
    folder.add ("b.wav");
    folder.add ("A.wav", { Signal::stereo });
    folder.add ("c/a.wav");
    // Both twl-style folders are skipped, so three files are found.
    folder.add ("twl/out.wav");
    folder.add ("TWL_2/out.wav");

    PreflightRecord on;
    runPreflight (folder.root(), {}, on);
    EXPECT_EQ (relativeNames (on.finished[0].files, folder.root()),
               (std::vector<juce::String> { "A.wav", "b.wav", "c/a.wav" }));
    auto lines = on.lines();
    // The header takes indexes 0 to 4, so the first file row is at index 5; A.wav leads because
    // sorting ignores case.
    EXPECT_TRUE (lines.at (5).startsWith ("001 A.wav (stereo, size "));
    EXPECT_TRUE (lines.at (6).startsWith ("002 b.wav (mono, size "));
    EXPECT_TRUE (lines.at (7).startsWith ("003 c/a.wav (mono, size "));
    EXPECT_EQ (on.progress, (std::vector<std::pair<int, int>> { { 1, 3 }, { 2, 3 }, { 3, 3 } }));

    PreflightSettings flat;
    // Without subfolders only top-level files are collected, and the header's count line at index
    // 3 reports two.
    flat.includeSubfolders = false;
    PreflightRecord off;
    runPreflight (folder.root(), flat, off);
    EXPECT_EQ (relativeNames (off.finished[0].files, folder.root()), (std::vector<juce::String> { "A.wav", "b.wav" }));
    EXPECT_EQ (off.lines().at (3), "Found 2 audio files in " + folder.root().getFileName() + ":");
}

TEST (Preflight, ErrorRowsForEveryValidationMessageBlockStart)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());

    struct Case
    {
        juce::String name;
        std::function<void (ProjectFolder&, const juce::String&)> make;
        std::function<void (PreflightSettings&)> settings;
        juce::String error;
    };

    // 32-bit integer and 32-bit float mono recipes for the bit-depth rules below.
    AudioFileRecipe int32 { Signal::mono };
    int32.bitsPerSample = 32;
    int32.floatingPoint = false;
    AudioFileRecipe float32 = int32;
    float32.floatingPoint = true;

    const Case cases[] = {
        { "kept.aiff", [] (auto& f, auto& n)
          { f.add (n); },
          [] (auto& s)
          { s.targetBitDepth = 32; },
          "32-bit float requires WAV output. Turn off Preserve original format, or choose Preserve, 16-bit or 24-bit." },
        { "junk.wav", [] (auto& f, auto& n)
          { f.addText (n, "RIFF but not really"); },
          [] (auto&) {},
          "Could not open audio file." },
        { "._take.wav", [] (auto& f, auto& n)
          { f.addText (n, "resource fork"); },
          [] (auto&) {},
          "Could not open audio file." },
        { "junk.flac", [] (auto& f, auto& n)
          { f.addText (n, "fLaC but not really"); },
          [] (auto&) {},
          "Unsupported or damaged FLAC. Supported: 16/24-bit, known length, up to 384 kHz." },
        { "bad.flac", [] (auto& f, auto& n)
          {
              // A stereo FLAC is written, read back, one byte changed and written again under the
              // same name.
              auto file = f.add (n, { Signal::stereo, 0, 1.0 });
              auto bytes = readBytes (file);
              static_cast<char*> (bytes.getData())[bytes.getSize() - 200] ^= 0x5a;   // inside the last frame
              f.addBytes (n, bytes); },
          [] (auto&) {}, "FLAC integrity check failed or was cancelled." },
        { "int.aiff", [int32] (auto& f, auto& n)
          { f.add (n, int32); },
          [] (auto& s)
          { s.preserveOriginalFormat = false; },
          "32-bit integer AIFF cannot be converted to WAV with Bit depth set to Preserve. Choose 16-bit, 24-bit or 32-bit float." },
        { "int.wav", [int32] (auto& f, auto& n)
          { f.add (n, int32); },
          [] (auto& s)
          { s.normaliseOn = true; },
          "32-bit integer audio cannot be rewritten with Bit depth set to Preserve without losing precision. Choose 16-bit, 24-bit or WAV 32-bit float explicitly; unchanged files can still be copied." },
        { "float.aiff", [float32] (auto& f, auto& n)
          { f.add (n, float32); },
          [] (auto& s)
          { s.normaliseOn = true; },
          "32-bit AIFF cannot be rewritten in its original format. Choose WAV output or explicitly choose 16-bit or 24-bit; unchanged files can still be copied." },
        { "long.wav", [] (auto& f, auto& n)
          { f.add (n, { Signal::stereo, 0, 1.0 }); },
          [] (auto& s)
          { s.targetSampleRate = 44100; },
          "File is too large for safe in-memory resampling or L/R joining. Disable that operation or use shorter files." },
    };

    setMemoryBudgetForTests (1);   // 1 MiB: one second of 48 kHz stereo cannot be resampled in memory

    int caseNumber = 0;

    for (const auto& c : cases)
    {
        // Each case gets its own folder holding the broken file and one fine.wav, so rows and
        // verdict depend on that case only.
        ProjectFolder one (dir / ("case " + juce::String (++caseNumber)));
        c.make (one, c.name);
        one.add ("fine.wav");
        PreflightSettings s;
        c.settings (s);

        PreflightRecord record;
        runPreflight (one.root(), s, record);
        const auto lines = record.lines();

        // "._take.wav" sorts before "fine.wav"; every other broken file after it.
        const int brokenIndex = c.name < juce::String ("fine.wav") ? 0 : 1;
        // brokenIndex comes from comparing names, so "bad.flac" also takes slot 0, since 'b' sorts
        // before 'f'; the broken file is row brokenIndex + 1 at index 5 + brokenIndex, and
        // fine.wav takes the other slot.
        EXPECT_EQ (lines.at ((size_t) (5 + brokenIndex)), fileNumberText (brokenIndex + 1) + " " + c.name + emDash + c.error) << c.name;
        EXPECT_TRUE (lines.at ((size_t) (6 - brokenIndex)).startsWith (fileNumberText (2 - brokenIndex) + " fine.wav (mono, size")) << c.name;
        EXPECT_TRUE (contains (lines, blockedLine)) << c.name;
        EXPECT_TRUE (record.finished[0].startBlocked) << c.name;
        // Files with validation errors stay in the result's file list; startBlocked alone marks
        // the problem.
        EXPECT_EQ (record.finished[0].files.size(), 2u) << c.name;
    }

    setMemoryBudgetForTests (0);
}

TEST (Preflight, ThirtyTwoBitFilesThatWillOnlyBeCopiedPass)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());
    AudioFileRecipe int32 { Signal::mono };
    int32.bitsPerSample = 32;
    int32.floatingPoint = false;
    AudioFileRecipe float32Stereo { Signal::dualMono };
    float32Stereo.bitsPerSample = 32;
    AudioFileRecipe silentInt32 = int32;
    silentInt32.signal = Signal::silent;

    folder.add ("plain int.wav", int32);
    folder.add ("float dual.wav", float32Stereo);   // float WAV: rewriting keeps it, whatever happens
    folder.add ("silent int.wav", silentInt32);     // skipped as empty, never rewritten

    PreflightSettings s;
    s.normaliseOn = false;
    s.skipEmptyAndDup = true;
    PreflightRecord record;
    runPreflight (folder.root(), s, record);
    // With nothing rewritten neither 32-bit file breaks a rule; the report is printed if this
    // fails.
    EXPECT_FALSE (record.finished[0].startBlocked) << record.lastReport();

    // Normalising would rewrite the plain integer file but not the empty one.
    s.normaliseOn = true;
    PreflightRecord normalised;
    runPreflight (folder.root(), s, normalised);
    const auto lines = normalised.lines();
    EXPECT_TRUE (normalised.finished[0].startBlocked);
    // "float dual.wav" sorts first, so the plain integer file is row 002 at index 6 and the silent
    // one row 003 at index 7.
    EXPECT_TRUE (lines.at (6).startsWith ("002 plain int.wav" + emDash + "32-bit integer audio")) << lines.at (6);
    EXPECT_TRUE (lines.at (7).startsWith ("003 silent int.wav (mono, size")) << lines.at (7);

    // An explicit bit depth leaves the 32-bit rule out.
    s.targetBitDepth = 24;
    PreflightRecord explicitDepth;
    runPreflight (folder.root(), s, explicitDepth);
    EXPECT_FALSE (explicitDepth.finished[0].startBlocked);
}

TEST (Preflight, StereoClassificationRowsAndSections)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());
    AudioFileRecipe pannedRight { Signal::panned };
    pannedRight.panDb = -12.0;

    folder.add ("01 dual.wav", { Signal::dualMono });
    folder.add ("02 left only.aiff", { Signal::oneSidedLeft });
    folder.add ("03 right only.flac", { Signal::oneSidedRight });
    folder.add ("04 panned.wav", { Signal::panned });
    folder.add ("05 panned right.wav", pannedRight);
    folder.add ("06 wide.wav", { Signal::stereo });
    folder.add ("07 inverted.wav", { Signal::inverted });
    folder.add ("08 quad.wav", { Signal::multiChannel });
    folder.add ("09 mono.wav", { Signal::mono });

    // The one-sided section in the expected summary below appears with stripSilentStereoSide on.
    PreflightSettings s;
    s.stripSilentStereoSide = true;
    s.pannedMonoMaxDiffDb = 24.0;

    PreflightRecord record;
    runPreflight (folder.root(), s, record);
    const auto lines = record.lines();

    // Nine rows fill indexes 5 to 13, so file 8 is at 12 and the summary starts at 14.
    EXPECT_TRUE (lines.at (12).startsWith ("008 08 quad.wav (multi, size ")) << lines.at (12);

    const auto summary = std::vector<juce::String> (lines.begin() + 14, lines.end());
    // Wide, inverted and mono files appear in no section, and with channel sections present there
    // is no action line. Row numbers keep each file's place in the whole list, not in its section.
    const std::vector<juce::String> expected {
        "", "Output format: preserve each source format.", "Rewritten FLAC files do not preserve tags or artwork.",
        "Preflight summary:", "",
        "1 files will be skipped because they are multi-channel files:", "008 08 quad.wav", "",
        "2 files will be converted from stereo to mono (silent side stripped):",
        "002 02 left only.aiff -> mono from LEFT", "003 03 right only.flac -> mono from RIGHT", "",
        "1 files will be converted from stereo to mono (dual-mono detected):", "001 01 dual.wav", "",
        "2 files will be converted from stereo to mono (panned mono detected):",
        "004 04 panned.wav -> _MONO_panL25", "005 05 panned right.wav -> _MONO_panR50", "",
        "Output settings: preserve sample rate, preserve bit depth, no normalisation.", "",
        nothingFound, ""
    };
    EXPECT_EQ (summary, expected);
    EXPECT_FALSE (record.finished[0].startBlocked);
}

TEST (Preflight, OnlyDualMonoFilesCollapseAndConversionToWavLeadsTheSummary)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());
    folder.add ("a.wav", { Signal::dualMono });
    folder.add ("b.aiff", { Signal::dualMono });

    PreflightRecord record;
    runPreflight (folder.root(), {}, record);
    auto lines = record.lines();
    EXPECT_TRUE (contains (lines, "All stereo files will be converted to mono (dual-mono detected)."));
    // Converting every file to mono is a change, so the copy-as-is line is absent.
    EXPECT_FALSE (contains (lines, noChanges));

    PreflightSettings toWav;
    toWav.preserveOriginalFormat = false;
    PreflightRecord converted;
    runPreflight (folder.root(), toWav, converted);
    lines = converted.lines();
    // Two rows at indexes 5 and 6 put the summary at 7: output format at 8, the action line at 12
    // and the collapsed dual-mono line right after it.
    EXPECT_EQ (lines.at (12), "Eligible AIFF and FLAC files will be converted to WAV.");
    EXPECT_EQ (lines.at (13), "All stereo files will be converted to mono (dual-mono detected).");
    EXPECT_EQ (lines.at (8), "Output format: WAV for all files.");
}

TEST (Preflight, DuplicatesEmptyAndClippedFiles)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());
    folder.add ("a.wav");
    folder.addCopy ("a.wav", "b.wav");
    folder.addCopy ("a.wav", "sub/c.wav");
    folder.add ("silent 1.wav", { Signal::silent });
    folder.addCopy ("silent 1.wav", "silent 2.wav");
    folder.add ("hot.wav", { Signal::clipped });

    PreflightSettings s;
    s.skipEmptyAndDup = true;
    PreflightRecord record;
    runPreflight (folder.root(), s, record);
    auto lines = record.lines();

    // Three equal files are two duplicates; two equal silent files one duplicate and two empty.
    EXPECT_EQ (lines.at (lines.size() - 2), "Found 3 duplicate files, 2 empty files and 1 clipped file. Duplicates/empty files will be skipped.");
    // Locates the heading; an empty line follows it, then the action line.
    auto summary = std::find (lines.begin(), lines.end(), "Preflight summary:");
    ASSERT_NE (summary, lines.end());
    // Skipping duplicates counts as a change, so the channel-format line is used.
    EXPECT_EQ (*(summary + 2), "All files already match the target channel format.");

    PreflightSettings off;
    off.detectDupEmpty = false;
    off.detectClipped = false;
    PreflightRecord disabled;
    runPreflight (folder.root(), off, disabled);
    lines = disabled.lines();
    // lines.size() - 2 is the verdict; the last line is the empty one after it.
    EXPECT_EQ (lines.at (lines.size() - 2), "Duplicate/empty and clipped-file detection disabled.");
    // With detection off nothing is counted, so no change is found.
    EXPECT_TRUE (contains (lines, noChanges));
}

TEST (Preflight, ReadFailureRowLeavesStartFree)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());
    folder.addBytes ("broken inside.wav", wavWithOverlongSecondDataChunk());
    folder.add ("fine.wav");

    PreflightRecord record;
    runPreflight (folder.root(), {}, record);
    const auto lines = record.lines();
    // A file whose samples cannot be read gets a numbered row with this note instead of its
    // channel and size, and sorts first here.
    EXPECT_EQ (lines.at (5), "001 broken inside.wav (audio read failed)");
    // Unlike validation errors, a read failure does not block start.
    EXPECT_FALSE (record.finished[0].startBlocked);
}

TEST (Preflight, LargeFileIsListedBySize)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());
    // 536870912 is 512 × 1048576, the size named in the warning text; the two sparse files
    // straddle it.
    const juce::int64 limit = 536870912;
    folder.addSparseWav ("just below.wav", limit - 2);
    folder.addSparseWav ("giant.wav", limit);

    // Only the sizes matter here, so nothing reads the samples.
    PreflightSettings s;
    s.detectDupEmpty = false;
    s.detectClipped = false;
    PreflightRecord record;
    runPreflight (folder.root(), s, record);
    const auto lines = record.lines();

    // Both sizes print as 512MB because sizeText keeps one decimal; only giant.wav, sorted first,
    // reaches the warning.
    EXPECT_EQ (lines.at (5), "001 giant.wav (mono, size 512MB)");
    EXPECT_EQ (lines.at (6), "002 just below.wav (mono, size 512MB)");
    const std::vector<juce::String> warning { "Large file warning:",
                                              "1 files are over 512MB. If resampling is enabled, these files will be loaded fully into RAM during processing:",
                                              "001 giant.wav (512MB)", "" };
    auto at = std::find (lines.begin(), lines.end(), "Large file warning:");
    ASSERT_NE (at, lines.end());
    // Warning heading, count line, one row showing only the size, then an empty line.
    EXPECT_EQ (std::vector<juce::String> (at, at + 4), warning);
}

TEST (Preflight, PairsAreListedAndATooLargePairBlocksStart)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());

    for (int i = 0; i < 12; ++i)
        folder.addLRPair ("Take " + juce::String (i).paddedLeft ('0', 2) + " L.wav",
                          "Take " + juce::String (i).paddedLeft ('0', 2) + " R.wav", 4800, 4810);
    folder.add ("Room.wav", { Signal::stereo });

    PreflightSettings s;
    s.joinLRMonoPairs = true;
    s.includeSubfolders = false;
    PreflightRecord record;
    runPreflight (folder.root(), s, record);
    auto lines = record.lines();

    auto at = std::find (lines.begin(), lines.end(), "12 mono L/R pairs will be joined into stereo:");
    ASSERT_NE (at, lines.end()) << record.lastReport();
    // Room.wav sorts first as 001; each pair takes two numbers and is shown by its L member's, so
    // pair 0 is 002 and pair 9 is 2 + 2 × 9 = 020. The joined name swaps " L" for "_ST".
    EXPECT_EQ (*(at + 1), "002 Take 00 L.wav + Take 00 R.wav -> Take 00_ST.wav");
    EXPECT_EQ (*(at + 10), "020 Take 09 L.wav + Take 09 R.wav -> Take 09_ST.wav");
    // Ten pair rows are shown and the other two counted.
    EXPECT_EQ (*(at + 11), "And 2 more pairs not shown here.");
    EXPECT_FALSE (record.finished[0].startBlocked);

    // Pair members are never hashed or measured, so two silent members are not empty files.
    EXPECT_EQ (lines.at (lines.size() - 2), nothingFound);

    // A budget too small for one pair (1 MiB against 4810 x 8 x 6 bytes at a doubled rate is
    // fine, but not against 48 kHz joins of 20000 samples) blocks START before the first row.
    setMemoryBudgetForTests (1);
    ProjectFolder big (dir / "big");
    big.addLRPair ("Organ-L.wav", "Organ-R.wav", 48000, 48000);
    PreflightRecord blocked;
    runPreflight (big.root(), s, blocked);
    // The budget is reset right after the run, before any check below.
    setMemoryBudgetForTests (0);

    lines = blocked.lines();
    // The pair error is an unnumbered line ahead of the file rows, naming both members.
    EXPECT_EQ (lines.at (5), "Organ-L.wav + Organ-R.wav: L/R pair is too large for safe joining. Disable L/R joining or use shorter files.");
    EXPECT_TRUE (lines.at (6).startsWith ("001 Organ-L.wav")) << lines.at (6);
    EXPECT_TRUE (blocked.finished[0].startBlocked);
    EXPECT_TRUE (contains (lines, blockedLine));
    // A blocked start drops the pairs section.
    EXPECT_FALSE (contains (lines, "1 mono L/R pairs will be joined into stereo:"));
}

TEST (Preflight, ReportIsThrottledAndTheLastSendIsComplete)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());

    for (int i = 0; i < 40; ++i)
        folder.add ("f" + juce::String (i).paddedLeft ('0', 2) + ".wav", { Signal::stereo, 0, 1.5 });

    PreflightRecord record;
    runPreflight (folder.root(), {}, record);

    // Only the first (header) and the last (summary) sends are forced; all between keep 125 ms.
    ASSERT_GE (record.reports.size(), 2u);

    // The last interval is left out because the final send is forced; 124 allows one millisecond
    // of counter rounding.
    for (size_t i = 1; i + 1 < record.reports.size(); ++i)
        EXPECT_GE (record.reportTimes[i] - record.reportTimes[i - 1], 124u) << i;

    for (size_t i = 1; i < record.reports.size(); ++i)
        EXPECT_TRUE (record.reports[i].startsWith (record.reports[0])) << i;

    // File 40 is f39.wav; the final report ends with the verdict and the trailing empty line.
    EXPECT_TRUE (record.lastReport().contains ("040 f39.wav (stereo, size"));
    EXPECT_TRUE (record.lastReport().endsWith (nothingFound + "\n\n"));
    ASSERT_EQ (record.progress.size(), 40u);

    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (record.progress[(size_t) i], std::make_pair (i + 1, 40));
}

TEST (Preflight, CancelMidFolderSendsNothingMoreAndNeverFinishes)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());

    for (int i = 0; i < 12; ++i)
        folder.add ("f" + juce::String (i).paddedLeft ('0', 2) + ".wav", { Signal::dualMono, 0, 2.0 });

    PreflightRecord record;
    // Set before the thread starts, so the progress hook, which captures it by reference, can
    // reach the worker.
    FolderScanThread* raw = nullptr;
    auto worker = makeWorker (folder.root(), {}, record, [&raw] (int done)
                              {
        // Runs on the worker thread after the seventh file's progress call; both the cancel flag
        // and the exit request are set there.
        if (done == 7)
        {
            raw->cancel = true;
            raw->signalThreadShouldExit();
        } });
    raw = worker.get();
    EXPECT_EQ (worker->getThreadName(), "Tamvox_trimwell_FolderScanThread");
    worker->startThread (juce::Thread::Priority::normal);
    ASSERT_TRUE (worker->waitForThreadToExit (deadlineMs));

    // A cancelled run never calls the finish callback.
    EXPECT_TRUE (record.finished.empty());
    EXPECT_EQ (record.progress.back(), std::make_pair (7, 12));
    const auto last = record.lastReport();
    EXPECT_FALSE (last.contains ("Preflight summary:"));
    // The seventh file, f06.wav, reached progress but its row was not sent, and neither was any
    // later row.
    EXPECT_FALSE (last.contains ("007 f06.wav"));
    EXPECT_FALSE (last.contains ("f07.wav"));

    // Destroying a worker that is still running stops it and waits for it.
    PreflightRecord second;
    auto running = makeWorker (folder.root(), {}, second);
    running->startThread (juce::Thread::Priority::normal);
    // Destroying the worker may come before or after it finishes, so zero or one result are both
    // allowed.
    running.reset();
    EXPECT_TRUE (second.finished.size() <= 1u);
}

TEST (Preflight, ConversionListsLeaveOutFilesTheRunWillSkip)
{
    // Ten identical dual-mono takes: with skipping on, the run converts the first and skips the
    // other nine as duplicates, so the report lists one conversion. With skipping off every take
    // is converted and listed, as before.
    ScratchFolder dir;
    ProjectFolder folder (dir.path());
    // click.wav sorts first, so the takes are rows 002 to 011.
    folder.add ("click.wav");
    folder.add ("take 01.wav", { Signal::dualMono });

    for (int i = 2; i <= 10; ++i)
        folder.addCopy ("take 01.wav", "take " + juce::String (i).paddedLeft ('0', 2) + ".wav");

    PreflightSettings skipping;
    skipping.skipEmptyAndDup = true;
    PreflightRecord skipped;
    runPreflight (folder.root(), skipping, skipped);
    auto lines = skipped.lines();

    auto section = std::find (lines.begin(), lines.end(), "1 files will be converted from stereo to mono (dual-mono detected):");
    ASSERT_NE (section, lines.end()) << skipped.lastReport();
    // Only take 01 stays in the list; its copies are counted as duplicates.
    EXPECT_EQ (*(section + 1), "002 take 01.wav");
    EXPECT_EQ (*(section + 2), "");
    // Nine copies give nine duplicates, and skipping adds the first-copy note.
    EXPECT_EQ (lines.at (lines.size() - 2), "Found 9 duplicate files; only the first copy will be kept. No empty or clipped files detected.");

    PreflightSettings keeping = skipping;
    keeping.skipEmptyAndDup = false;
    PreflightRecord kept;
    runPreflight (folder.root(), keeping, kept);
    lines = kept.lines();
    section = std::find (lines.begin(), lines.end(), "10 files will be converted from stereo to mono (dual-mono detected):");
    ASSERT_NE (section, lines.end()) << kept.lastReport();

    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ (*(section + i), fileNumberText (i + 1) + " take " + juce::String (i).paddedLeft ('0', 2) + ".wav");

    EXPECT_EQ (*(section + 11), "");
}

TEST (Preflight, AllDualMonoLineCountsOnlyTheFilesTheRunWillProcess)
{
    // Three identical dual-mono takes: with skipping on the run converts the first and skips the
    // others, so every file it processes is dual mono and the single line stands. A file the run
    // processes that is not dual mono brings the list back, whether or not it has a skipped copy.
    const juce::String allDual = "All stereo files will be converted to mono (dual-mono detected).";
    const juce::String oneListed = "1 files will be converted from stereo to mono (dual-mono detected):";

    struct Case
    {
        const char* name;
        bool skipping;
        std::function<void (ProjectFolder&)> addMore;
        juce::String expectedLine;
    };

    // Skipping off keeps all three takes, all dual mono, so the line still collapses; a skipped
    // silent file does not count against it, but any processed file that is not dual mono does.
    const Case cases[] = {
        { "three takes, skipping on", true, [] (ProjectFolder&) {}, allDual },
        { "three takes, skipping off", false, [] (ProjectFolder&) {}, allDual },
        { "and a silent mono file the run skips", true, [] (ProjectFolder& f)
          { f.add ("z silent.wav", { Signal::silent, 1 }); },
          allDual },
        { "and two equal mono files, the second skipped", true, [] (ProjectFolder& f)
          {
              f.add ("y click.wav");
              f.addCopy ("y click.wav", "z click.wav");
          },
          oneListed },
        { "and a one-sided file", true, [] (ProjectFolder& f)
          { f.add ("z left only.wav", { Signal::oneSidedLeft }); },
          oneListed },
    };

    for (const auto& c : cases)
    {
        // Labels any failure below with the case name.
        SCOPED_TRACE (c.name);
        // A fresh folder per case, so added files do not carry over.
        ScratchFolder dir;
        ProjectFolder folder (dir.path());
        folder.add ("take 1.wav", { Signal::dualMono });
        folder.addCopy ("take 1.wav", "take 2.wav");
        folder.addCopy ("take 1.wav", "take 3.wav");
        c.addMore (folder);

        PreflightSettings s;
        s.skipEmptyAndDup = c.skipping;
        s.stripSilentStereoSide = true;
        PreflightRecord record;
        runPreflight (folder.root(), s, record);
        const auto lines = record.lines();

        EXPECT_TRUE (contains (lines, c.expectedLine)) << record.lastReport();
        // The listed line must appear exactly when the case expects it, and be absent whenever the
        // collapsed line is expected.
        EXPECT_EQ (contains (lines, oneListed), c.expectedLine == oneListed) << record.lastReport();

        if (c.expectedLine == oneListed)
        {
            const auto section = std::find (lines.begin(), lines.end(), oneListed);
            ASSERT_NE (section, lines.end());
            // Only the first take is listed, as row 001.
            EXPECT_EQ (*(section + 1), "001 take 1.wav");
        }
    }
}
