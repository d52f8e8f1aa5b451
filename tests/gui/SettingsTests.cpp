// The window's options: the options file read at construction (defaults, clamps, damaged files),
// written back at every change and at the end, the change chain and the snapshot for the workers.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "tests/support/TestSupport.h"
#include "uikit/SettingsLocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

// Exposes MainComponent's settings revision, run-state flags, target folder, preflight files,
// worker holders and every option control by reference. Tests use it to set up run states and
// drive controls directly.
struct MainComponentTestAccess
{
    MainComponent& m;

    // Counts settings changes; loading leaves it at 0, and each change through the chain adds
    // exactly one.
    int& revision() { return m.settingsRevision; }
    bool& stale() { return m.preflightStale; }
    bool& blocked() { return m.startBlocked; }
    bool& pending() { return m.startPending; }
    bool& controlsEnabled() { return m.controlsEnabled; }
    juce::File& target() { return m.targetFolder; }
    std::vector<juce::File>& files() { return m.preflightFiles; }
    // Holders for the preflight and processing workers; the run-state test fills and empties them
    // itself.
    std::unique_ptr<FolderScanThread>& preflight() { return m.folderScanThread; }
    std::unique_ptr<ScanThread>& processing() { return m.scanThread; }

    juce::ComboBox& sampleRate() { return m.sampleRateBox; }
    juce::ComboBox& bitDepth() { return m.bitDepthBox; }
    // Rows are indexed by position: 0 prefix, 1 skip, 2 same folder, 3 normalise. loadedValues and
    // the change cases follow this order.
    juce::ToggleButton& row (int i) { return m.optionToggles[(size_t) i]; }
    juce::Label& caption (int i) { return m.optionCaptions[(size_t) i]; }
    juce::Slider& normalise() { return m.normaliseTargetSlider; }
    juce::Slider& corr() { return m.advancedCorrSlider; }
    juce::Slider& sideMid() { return m.advancedSideMidSlider; }
    juce::Slider& chunk() { return m.advancedChunkSlider; }
    juce::Slider& panned() { return m.advancedPannedMonoSlider; }
    // The advanced panel's switches, read by name rather than by index.
    AdvancedOverlayComponent& switches() { return m.advancedOverlay; }
    juce::Label& status() { return m.statusLabel; }
    juce::TextButton& start() { return m.startStopButton; }
};

namespace
{
// The 18 keys in the order the file is written. defaultTexts, Loaded and fileBytes all follow this
// order, index by index.
const char* const keyOrder[] = { "sampleRateId", "bitDepthId", "prefixSequential", "skipEmptyAndDup",
                                 "keepSameFolder", "normaliseOn", "normaliseTargetDb", "corrThreshold",
                                 "midSideTrigger", "chunkSeconds", "pannedMonoMaxDiffDb", "appendMono",
                                 "detectDupEmpty", "detectClipped", "includeSubfolders",
                                 "preserveOriginalFormat", "joinLRMonoPairs", "stripSilentStereoSide" };

// The file as a fresh window writes it.
const char* const defaultTexts[] = { "1", "1", "0", "1", "0", "0", "-3.0", "0.99", "-50.0", "3.0", "0.0",
                                     "0", "1", "1", "1", "1", "0", "0" };

// The options file at the location the program uses. Every test here reads, writes and deletes
// this real file.
juce::File settingsFile()
{
    return Tamvox::ui::settingsFileNamed ("trimwell");
}

/** Writes an options file of these key/value texts, in this order. */
void writeSettings (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    // Builds the PROPERTIES/VALUE layout of JUCE's XML properties files, so the component loads it
    // like a real options file. The folder is created first because it may not exist yet.
    juce::XmlElement doc ("PROPERTIES");
    for (auto& [key, value] : values)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (doc.writeTo (settingsFile()));
}

/** The file's keys and value texts in file order; empty when it is missing or unreadable. */
std::vector<std::pair<juce::String, juce::String>> readSettings()
{
    std::vector<std::pair<juce::String, juce::String>> out;
    // parseXMLIfTagMatches gives null for a missing file, unparseable XML or another root tag. All
    // three leave the result empty.
    if (auto doc = juce::parseXMLIfTagMatches (settingsFile(), "PROPERTIES"))
        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
            out.emplace_back (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    return out;
}

// Only the keys, in file order, so a whole-file order check is a single vector comparison.
std::vector<juce::String> keysOf (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    std::vector<juce::String> keys;
    for (auto& v : values)
        keys.push_back (v.first);
    return keys;
}

// Built from keyOrder, so it is the one expected key sequence for every written file.
const std::vector<juce::String> allKeys (std::begin (keyOrder), std::end (keyOrder));

// Delivers pending messages for up to ms milliseconds, so queued slider and click notifications
// reach the component.
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// What the controls hold after loading, in key order.
struct Loaded
{
    // Fields follow keyOrder, which lets a case overwrite the whole struct with one brace list in
    // the same order as the file.
    int sampleRateId, bitDepthId;
    bool prefix, skip, sameFolder, normaliseOn;
    double normaliseDb, corr, sideMid, chunk, panned;
    bool appendMono, detectDupEmpty, detectClipped, includeSubfolders, preserveFormat, join, strip;
};

// Takes the accessor by value; it holds only a reference, so the copy still reads the same
// component.
Loaded loadedValues (MainComponentTestAccess a)
{
    auto& s = a.switches();
    return { a.sampleRate().getSelectedId(), a.bitDepth().getSelectedId(),
             a.row (0).getToggleState(), a.row (1).getToggleState(), a.row (2).getToggleState(), a.row (3).getToggleState(),
             a.normalise().getValue(), a.corr().getValue(), a.sideMid().getValue(), a.chunk().getValue(), a.panned().getValue(),
             s.appendMono.getToggleState(), s.detectDupEmpty.getToggleState(), s.detectClipped.getToggleState(),
             s.includeSubfolders.getToggleState(), s.preserveOriginalFormat.getToggleState(),
             s.joinLRMonoPairs.getToggleState(), s.stripSilentStereoSide.getToggleState() };
}

// The controls of a fresh window, matching defaultTexts field by field, for example sampleRateId
// 1, skip on and a normalise target of -3.0.
const Loaded defaults { 1, 1, false, true, false, false, -3.0, 0.99, -50.0, 3.0, 0.0, false, true, true, true, true, false, false };

void expectLoaded (const Loaded& got, const Loaded& want, const juce::String& what)
{
    EXPECT_EQ (got.sampleRateId, want.sampleRateId) << what;
    EXPECT_EQ (got.bitDepthId, want.bitDepthId) << what;
    EXPECT_EQ (got.prefix, want.prefix) << what;
    EXPECT_EQ (got.skip, want.skip) << what;
    EXPECT_EQ (got.sameFolder, want.sameFolder) << what;
    EXPECT_EQ (got.normaliseOn, want.normaliseOn) << what;
    // Doubles are compared within 1e-9, close enough that a value snapped or clamped to another
    // step still fails.
    EXPECT_NEAR (got.normaliseDb, want.normaliseDb, 1e-9) << what;
    EXPECT_NEAR (got.corr, want.corr, 1e-9) << what;
    EXPECT_NEAR (got.sideMid, want.sideMid, 1e-9) << what;
    EXPECT_NEAR (got.chunk, want.chunk, 1e-9) << what;
    EXPECT_NEAR (got.panned, want.panned, 1e-9) << what;
    EXPECT_EQ (got.appendMono, want.appendMono) << what;
    EXPECT_EQ (got.detectDupEmpty, want.detectDupEmpty) << what;
    EXPECT_EQ (got.detectClipped, want.detectClipped) << what;
    EXPECT_EQ (got.includeSubfolders, want.includeSubfolders) << what;
    EXPECT_EQ (got.preserveFormat, want.preserveFormat) << what;
    EXPECT_EQ (got.join, want.join) << what;
    EXPECT_EQ (got.strip, want.strip) << what;
}

struct SettingsTest : public ::testing::Test
{
    // Deleting the file before and after each test keeps the options one test writes from loading
    // into the next.
    void SetUp() override { settingsFile().deleteFile(); }
    void TearDown() override { settingsFile().deleteFile(); }
};
}   // namespace

//==============================================================================
TEST_F (SettingsTest, FilesLoadWithDefaultsAndClampsAndAreWrittenBackWhole)
{
    // Each case gives a file and only those controls that should differ from the defaults after
    // loading.
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::String>> file;   // empty: no file at all
        std::function<void (Loaded&)> expected;                    // changes from the defaults
    };

    // Worked expectations. IDs below 1 or unreadable fall back to 1, while IDs above the list
    // clamp to the top (7 gives 6, 9 gives 4). Numbers clamp to their ranges (normalise -40 gives
    // -24, chunk 0 gives 0.01, pan 6.4 snaps to 6). Side/mid text reads as -1, the top of its
    // range. Normalise text, nan and -inf give 0.0. Switches read only numbers, so "yes" and
    // "true" are off and "2" is on.
    const std::vector<Case> cases = {
        { "missing file", {}, [] (Loaded&) {} },
        { "sample rate 0", { { "sampleRateId", "0" } }, [] (Loaded&) {} },
        { "sample rate -3", { { "sampleRateId", "-3" } }, [] (Loaded&) {} },
        { "sample rate text", { { "sampleRateId", "fast" } }, [] (Loaded&) {} },
        { "sample rate 7", { { "sampleRateId", "7" } }, [] (Loaded& l)
          { l.sampleRateId = 6; } },
        { "sample rate 4", { { "sampleRateId", "4" } }, [] (Loaded& l)
          { l.sampleRateId = 4; } },
        { "bit depth 9", { { "bitDepthId", "9" } }, [] (Loaded& l)
          { l.bitDepthId = 4; } },
        { "bit depth -1", { { "bitDepthId", "-1" } }, [] (Loaded&) {} },
        { "normalise 5", { { "normaliseTargetDb", "5" } }, [] (Loaded& l)
          { l.normaliseDb = 0.0; } },
        { "normalise -40", { { "normaliseTargetDb", "-40" } }, [] (Loaded& l)
          { l.normaliseDb = -24.0; } },
        { "normalise text", { { "normaliseTargetDb", "loud" } }, [] (Loaded& l)
          { l.normaliseDb = 0.0; } },
        { "normalise nan", { { "normaliseTargetDb", "nan" } }, [] (Loaded& l)
          { l.normaliseDb = 0.0; } },
        { "normalise inf", { { "normaliseTargetDb", "-inf" } }, [] (Loaded& l)
          { l.normaliseDb = 0.0; } },
        { "panned -2", { { "pannedMonoMaxDiffDb", "-2" } }, [] (Loaded&) {} },
        { "panned 30", { { "pannedMonoMaxDiffDb", "30" } }, [] (Loaded& l)
          { l.panned = 24.0; } },
        { "panned 6.4 snaps", { { "pannedMonoMaxDiffDb", "6.4" } }, [] (Loaded& l)
          { l.panned = 6.0; } },
        { "correlation 0.2", { { "corrThreshold", "0.2" } }, [] (Loaded& l)
          { l.corr = 0.5; } },
        { "correlation 2", { { "corrThreshold", "2" } }, [] (Loaded& l)
          { l.corr = 0.99; } },
        { "side/mid -200", { { "midSideTrigger", "-200" } }, [] (Loaded& l)
          { l.sideMid = -90.0; } },
        { "side/mid text", { { "midSideTrigger", "x" } }, [] (Loaded& l)
          { l.sideMid = -1.0; } },
        { "chunk 50", { { "chunkSeconds", "50" } }, [] (Loaded& l)
          { l.chunk = 10.0; } },
        { "chunk 0", { { "chunkSeconds", "0" } }, [] (Loaded& l)
          { l.chunk = 0.01; } },
        { "bool text", { { "detectClipped", "yes" }, { "skipEmptyAndDup", "true" } }, [] (Loaded& l)
          { l.detectClipped = false; l.skip = false; } },
        { "bool 2", { { "prefixSequential", "2" } }, [] (Loaded& l)
          { l.prefix = true; } },
        { "stray key first", { { "windowColour", "red" }, { "bitDepthId", "2" } }, [] (Loaded& l)
          { l.bitDepthId = 2; } },
        { "normaliseOn missing, others off",
          { { "sampleRateId", "3" }, { "includeSubfolders", "0" }, { "preserveOriginalFormat", "0" }, { "detectDupEmpty", "0" } },
          [] (Loaded& l)
          { l.sampleRateId = 3; l.includeSubfolders = false; l.preserveFormat = false; l.detectDupEmpty = false; } },
        { "every key set",
          { { "sampleRateId", "5" }, { "bitDepthId", "3" }, { "prefixSequential", "1" }, { "skipEmptyAndDup", "0" }, { "keepSameFolder", "1" }, { "normaliseOn", "1" }, { "normaliseTargetDb", "-12.5" }, { "corrThreshold", "0.95" }, { "midSideTrigger", "-40.0" }, { "chunkSeconds", "1.5" }, { "pannedMonoMaxDiffDb", "6.0" }, { "appendMono", "1" }, { "detectDupEmpty", "1" }, { "detectClipped", "0" }, { "includeSubfolders", "0" }, { "preserveOriginalFormat", "0" }, { "joinLRMonoPairs", "1" }, { "stripSilentStereoSide", "1" } },
          [] (Loaded& l)
          { l = { 5, 3, true, false, true, true, -12.5, 0.95, -40.0, 1.5, 6.0, true, true, false, false, false, true, true }; } },
    };

    // Each case starts from no file or only its own file. The text before the window opens is kept
    // to show that construction writes nothing.
    for (auto& c : cases)
    {
        settingsFile().deleteFile();
        if (! c.file.empty())
            writeSettings (c.file);
        const auto before = settingsFile().loadFileAsString();

        auto expected = defaults;
        c.expected (expected);
        // Filled from the controls while the window is alive, then compared with what its
        // destruction wrote.
        Loaded written;
        {
            MainComponent main;
            MainComponentTestAccess a { main };
            expectLoaded (loadedValues (a), expected, c.what);

            // Loading is no change: nothing counted, nothing written.
            EXPECT_EQ (a.revision(), 0) << c.what;
            // Loading sets the controls without counting a revision or touching the file.
            EXPECT_EQ (settingsFile().loadFileAsString(), before) << c.what;
            written = loadedValues (a);
        }

        // The end writes all 18 keys in order with the values the controls hold.
        auto file = readSettings();
        // Closing the window at the brace above writes the file. All keys appear in keyOrder even
        // when the input had a stray key, only one key, or none.
        ASSERT_EQ (keysOf (file), allKeys) << c.what;
        std::map<juce::String, juce::String> byKey (file.begin(), file.end());
        EXPECT_EQ (byKey["sampleRateId"].getIntValue(), written.sampleRateId) << c.what;
        EXPECT_EQ (byKey["bitDepthId"].getIntValue(), written.bitDepthId) << c.what;
        // Switches are written as "1" or "0", the only texts a loaded switch accepts as on or off.
        EXPECT_EQ (byKey["skipEmptyAndDup"], written.skip ? "1" : "0") << c.what;
        EXPECT_EQ (byKey["detectClipped"], written.detectClipped ? "1" : "0") << c.what;
        EXPECT_NEAR (byKey["normaliseTargetDb"].getDoubleValue(), written.normaliseDb, 1e-9) << c.what;
        EXPECT_NEAR (byKey["corrThreshold"].getDoubleValue(), written.corr, 1e-9) << c.what;
        EXPECT_NEAR (byKey["pannedMonoMaxDiffDb"].getDoubleValue(), written.panned, 1e-9) << c.what;
    }
}

TEST_F (SettingsTest, AFreshWindowWritesTheDefaultTexts)
{
    {
        // A window opened and closed with no file writes exactly defaultTexts, with decimals such
        // as "-3.0" and "0.99".
        MainComponent main;
    }
    auto file = readSettings();
    ASSERT_EQ (keysOf (file), allKeys);
    for (size_t i = 0; i < file.size(); ++i)
        EXPECT_EQ (file[i].second, defaultTexts[i]) << file[i].first;
}

TEST_F (SettingsTest, DamagedFilesLoadAsDefaultsAndAreReplacedWhole)
{
    juce::MemoryBlock garbage;
    // A fixed seed makes the 4096 garbage bytes the same on every run, so a failure can be
    // repeated.
    juce::Random random (7);
    for (int i = 0; i < 4096; ++i)
    {
        auto byte = (char) random.nextInt (256);
        garbage.append (&byte, 1);
    }

    // JUCE tries its binary format first: garbage behind its two magic words must not load either.
    juce::MemoryBlock binaryMagic ("PROP", 4), compressedMagic ("CPRP", 4);
    // Each magic word is followed by garbage, 64 bytes behind one and 512 behind the other.
    binaryMagic.append (garbage.getData(), 64);
    compressedMagic.append (garbage.getData(), 512);

    // Cut off inside an attribute name, so it cannot parse although it begins like a valid file.
    const juce::String truncated = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                   "  <VALUE name=\"sampleRateId\" val=\"5\"/>\n  <VALUE name=\"bitDe";

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "plain text", juce::MemoryBlock ("not settings at all", 19) },
        { "truncated xml", juce::MemoryBlock (truncated.toRawUTF8(), truncated.getNumBytesAsUTF8()) },
        { "other root", juce::MemoryBlock ("<SETTINGS><VALUE name=\"sampleRateId\" val=\"5\"/></SETTINGS>", 58) },
        { "binary garbage", garbage },
        { "binary magic", binaryMagic },
        { "compressed magic", compressedMagic },
    };

    // Each damaged file must load as the defaults. On close it must be replaced by a whole file of
    // default texts, not kept or merged.
    for (auto& c : cases)
    {
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.what;
        {
            MainComponent main;
            MainComponentTestAccess a { main };
            expectLoaded (loadedValues (a), defaults, c.what);
        }
        auto file = readSettings();
        EXPECT_EQ (keysOf (file), allKeys) << c.what;
        for (size_t i = 0; i < file.size(); ++i)
            EXPECT_EQ (file[i].second, defaultTexts[i]) << c.what << " " << file[i].first;
    }
}

TEST_F (SettingsTest, SavingReplacesTheFileInOneStep)
{
    // The new content goes to a temporary file beside the old one, which is then renamed over it:
    // a save cut short leaves the old file whole. A second name held on the old file shows that
    // its content is never touched in place.
    writeSettings ({ { "sampleRateId", "4" } });
    // Returns the inode number, or -1 when stat fails, so two names share a value only while they
    // point at one file.
    auto inode = [] (const juce::File& f)
    {
        struct stat st = {};
        return stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (long long) st.st_ino : -1LL;
    };
    // The extra name sits beside the settings folder rather than in it, so the count at the end
    // sees only the options file.
    const auto held = settingsFile().getParentDirectory().getSiblingFile ("held.settings");

    MainComponent main;
    MainComponentTestAccess a { main };
    for (int i = 0; i < 3; ++i)
    {
        held.deleteFile();
        // link makes held a second hard name for the current file. If a save rewrote that file in
        // place, held would show the new text.
        ASSERT_EQ (link (settingsFile().getFullPathName().toRawUTF8(), held.getFullPathName().toRawUTF8()), 0);
        const auto before = held.loadFileAsString();

        // keepSameFolder starts off, so setting true, false, true is a change each time, and the
        // chain runs synchronously inside the call.
        a.row (2).setToggleState (i % 2 == 0, juce::sendNotificationSync);
        // Different inodes show a new file took the name while held kept the old one, unchanged.
        EXPECT_NE (inode (settingsFile()), inode (held)) << i;
        EXPECT_EQ (held.loadFileAsString(), before) << i;
        EXPECT_EQ (keysOf (readSettings()), allKeys) << i;
    }
    held.deleteFile();

    // Nothing is left beside it.
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SettingsTest, StartUpWritesOnceWhenTheSlidersAnnounceTheirValues)
{
    MainComponent main;
    MainComponentTestAccess a { main };
    // The file must not exist straight after construction. It appears only once the sliders'
    // start-up messages are delivered, and those also count as a revision.
    EXPECT_FALSE (settingsFile().exists());

    auto deadline = juce::Time::getMillisecondCounter() + 3000;
    while (! settingsFile().exists() && juce::Time::getMillisecondCounter() < deadline)
        pump (20);

    EXPECT_EQ (keysOf (readSettings()), allKeys);
    EXPECT_GT (a.revision(), 0);
}

//==============================================================================
TEST_F (SettingsTest, EveryUserChangeRunsTheChain)
{
    MainComponent main;
    MainComponentTestAccess a { main };
    // Waits out the sliders' start-up announcements, then deletes the file, so each value checked
    // below must come from a fresh write.
    pump (100);   // the sliders' start-up announcements
    settingsFile().deleteFile();

    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        { "sample rate", [&]
          { a.sampleRate().setSelectedId (5, juce::sendNotificationSync); },
          "sampleRateId", "5" },
        { "bit depth", [&]
          { a.bitDepth().setSelectedId (4, juce::sendNotificationSync); },
          "bitDepthId", "4" },
        { "prefix", [&]
          { a.row (0).triggerClick(); },
          "prefixSequential", "1" },
        { "skip", [&]
          { a.row (1).triggerClick(); },
          "skipEmptyAndDup", "0" },
        { "same folder", [&]
          { a.row (2).triggerClick(); },
          "keepSameFolder", "1" },
        { "normalise", [&]
          { a.row (3).triggerClick(); },
          "normaliseOn", "1" },
        { "normalise target", [&]
          { a.normalise().setValue (-6.5, juce::sendNotificationSync); },
          "normaliseTargetDb", "-6.5" },
        { "correlation", [&]
          { a.corr().setValue (0.9, juce::sendNotificationSync); },
          "corrThreshold", "0.9" },
        { "side/mid", [&]
          { a.sideMid().setValue (-60.0, juce::sendNotificationSync); },
          "midSideTrigger", "-60.0" },
        { "chunk", [&]
          { a.chunk().setValue (2.0, juce::sendNotificationSync); },
          "chunkSeconds", "2.0" },
        { "pan bias", [&]
          { a.panned().setValue (6.0, juce::sendNotificationSync); },
          "pannedMonoMaxDiffDb", "6.0" },
        { "append mono", [&]
          { a.switches().appendMono.triggerClick(); },
          "appendMono", "1" },
        { "detect dup", [&]
          { a.switches().detectDupEmpty.triggerClick(); },
          "detectDupEmpty", "0" },
        { "detect clipped", [&]
          { a.switches().detectClipped.triggerClick(); },
          "detectClipped", "0" },
        { "subfolders", [&]
          { a.switches().includeSubfolders.triggerClick(); },
          "includeSubfolders", "0" },
        { "format", [&]
          { a.switches().preserveOriginalFormat.triggerClick(); },
          "preserveOriginalFormat", "0" },
        { "join", [&]
          { a.switches().joinLRMonoPairs.triggerClick(); },
          "joinLRMonoPairs", "1" },
        { "strip", [&]
          { a.switches().stripSilentStereoSide.triggerClick(); },
          "stripSilentStereoSide", "1" },
    };

    for (auto& c : cases)
    {
        // Each case sets stale to false and blocked to true first, so the change has to flip both.
        const int revision = a.revision();
        a.stale() = false;
        a.blocked() = true;

        c.change();
        // Clicks arrive as messages.
        auto deadline = juce::Time::getMillisecondCounter() + 2000;
        // Waits up to 2 s for the revision to move, because clicks are delivered as messages.
        while (a.revision() == revision && juce::Time::getMillisecondCounter() < deadline)
            pump (10);

        // Exactly one revision per change, so a single user action must not run the chain twice.
        EXPECT_EQ (a.revision(), revision + 1) << c.what;
        EXPECT_TRUE (a.stale()) << c.what;
        EXPECT_FALSE (a.blocked()) << c.what;
        auto file = readSettings();
        ASSERT_EQ (keysOf (file), allKeys) << c.what;
        std::map<juce::String, juce::String> byKey (file.begin(), file.end());
        // The expected text follows the starting state. Skip and detectDupEmpty start on, so one
        // click writes "0"; prefix starts off, so a click writes "1".
        EXPECT_EQ (byKey[c.key], c.text) << c.what;
    }
}

TEST_F (SettingsTest, DuplicateDetectionGatesTheSkipOptionWithoutLosingIt)
{
    MainComponent main;
    MainComponentTestAccess a { main };
    auto& detect = a.switches().detectDupEmpty;
    ASSERT_TRUE (a.row (1).getToggleState());

    // Detection off disables the skip row and its caption, dims the row to alpha 115/255, and
    // makes the snapshot report skip as off.
    detect.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (a.row (1).isEnabled());
    EXPECT_FALSE (a.caption (1).isEnabled());
    EXPECT_NEAR (a.row (1).getAlpha(), 115.0 / 255.0, 1e-6);
    EXPECT_FALSE (main.gatherSettings().skipEmptyAndDup);

    // The file keeps the switch's own state.
    std::map<juce::String, juce::String> byKey;
    for (auto& kv : readSettings())
        byKey.insert (kv);
    // The file stores the skip switch's own state, "1", so turning detection back on brings the
    // option back as it was.
    EXPECT_EQ (byKey["skipEmptyAndDup"], "1");
    EXPECT_EQ (byKey["detectDupEmpty"], "0");

    detect.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (a.row (1).isEnabled());
    EXPECT_EQ (a.row (1).getAlpha(), 1.0f);
    EXPECT_TRUE (main.gatherSettings().skipEmptyAndDup);

    // Locked controls dim it whatever detection says.
    a.controlsEnabled() = false;
    // With the controls locked, the row stays disabled even though detection is on.
    main.updateSkipOptionEnablement();
    EXPECT_FALSE (a.row (1).isEnabled());
}

TEST_F (SettingsTest, NormaliseCaptionAndSliderFollowTheSwitch)
{
    MainComponent main;
    MainComponentTestAccess a { main };
    // With normalise off, the caption shows no value and the slider is dimmed to 115/255.
    EXPECT_EQ (a.caption (3).getText(), "Normalise to...");
    EXPECT_NEAR (a.normalise().getAlpha(), 115.0 / 255.0, 1e-6);

    a.row (3).setToggleState (true, juce::sendNotificationSync);
    // Turning the switch on puts the slider's value in the caption with one decimal and brings the
    // slider to full alpha. A new slider value then updates the caption.
    EXPECT_EQ (a.caption (3).getText(), "Normalise to -3.0 dBFS");
    EXPECT_EQ (a.normalise().getAlpha(), 1.0f);

    a.normalise().setValue (-12.0, juce::sendNotificationSync);
    EXPECT_EQ (a.caption (3).getText(), "Normalise to -12.0 dBFS");

    a.controlsEnabled() = false;
    main.updateNormaliseControls();
    EXPECT_FALSE (a.normalise().isEnabled());
    // Locked controls disable the slider and dim it further, to 89/255.
    EXPECT_NEAR (a.normalise().getAlpha(), 89.0 / 255.0, 1e-6);
}

TEST_F (SettingsTest, AChangeTellsTheRunStateWhatIsStale)
{
    testsupport::ScratchFolder target;
    const auto changedText = "Settings changed. Click START to refresh preflight and process.";
    const auto restText = "Set target folder to begin.";

    struct Case
    {
        const char* what;
        bool folder, files, preflightRuns, processingRuns;
        bool pendingAfter, startEnabledAfter;
        const char* statusAfter;
    };
    // Worked cases. Pending stays set and START turns on unless a preflight is running, which
    // clears pending and leaves START off. Running processing keeps pending but leaves START off.
    // The "Settings changed" text appears only after a finished preflight that found files.
    const Case cases[] = {
        { "no folder yet", false, false, false, false, true, true, restText },
        { "folder without files", true, false, false, false, true, true, restText },
        { "finished preflight", true, true, false, false, true, true, changedText },
        { "preflight running", true, true, true, false, false, false, restText },
        { "processing running", true, true, false, true, true, false, restText },
    };

    for (auto& c : cases)
    {
        MainComponent main;
        MainComponentTestAccess a { main };
        if (c.folder)
            a.target() = target.path();
        if (c.files)
            a.files().push_back (target / "take.wav");
        if (c.preflightRuns)
            a.preflight() = std::make_unique<FolderScanThread> (target.path(), PreflightSettings {}, nullptr, nullptr, nullptr);
        if (c.processingRuns)
            a.processing() = std::make_unique<ScanThread> (target.path(), std::vector<juce::String> {}, ScanSettings {});
        // Every case starts from the same flags and a disabled START, so only the folder, files
        // and workers differ between cases.
        a.pending() = true;
        a.blocked() = true;
        a.stale() = false;
        a.start().setEnabled (false);

        main.onSettingsChanged();

        // A direct call counts as one change, the same as a user action.
        EXPECT_EQ (a.revision(), 1) << c.what;
        EXPECT_TRUE (a.stale()) << c.what;
        EXPECT_FALSE (a.blocked()) << c.what;
        EXPECT_EQ (a.pending(), c.pendingAfter) << c.what;
        EXPECT_EQ (a.start().isEnabled(), c.startEnabledAfter) << c.what;
        EXPECT_EQ (a.status().getText(), c.statusAfter) << c.what;

        // Both holders are emptied before the window goes out of scope.
        a.preflight().reset();
        a.processing().reset();
    }
}

TEST_F (SettingsTest, SnapshotReadsEveryControl)
{
    MainComponent main;
    MainComponentTestAccess a { main };

    // Sample rates from the displayed text, bit depths from the item ID.
    const int rates[] = { 0, 44100, 48000, 88200, 96000, 192000 };
    // The leading spaces are part of each item's text.
    const char* const rateTexts[] = { "     Preserve", "     44.1k", "     48k", "     88.2k", "     96k", "     192k" };
    for (int id = 1; id <= 6; ++id)
    {
        a.sampleRate().setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (a.sampleRate().getText(), rateTexts[id - 1]);
        // ID 1, "Preserve", maps to rate 0; IDs 2 to 6 map to the rate their text shows.
        EXPECT_EQ (main.gatherSettings().targetSampleRate, rates[id - 1]) << id;
    }
    const int depths[] = { 0, 16, 24, 32 };
    for (int id = 1; id <= 4; ++id)
    {
        a.bitDepth().setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (main.gatherSettings().targetBitDepth, depths[id - 1]) << id;
    }
    // Clearing the selection with ID 0 also gives bit depth 0, the same as the first item.
    a.bitDepth().setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (main.gatherSettings().targetBitDepth, 0);

    auto p = main.gatherSettings();
    // A default-built ProcessingSettings must match a fresh window's snapshot, field by field.
    ProcessingSettings d;
    EXPECT_EQ (p.chunkSeconds, d.chunkSeconds);
    EXPECT_EQ (p.corrThreshold, d.corrThreshold);
    EXPECT_EQ (p.midSideTrigger, d.midSideTrigger);
    EXPECT_EQ (p.pannedMonoMaxDiffDb, d.pannedMonoMaxDiffDb);
    EXPECT_EQ (p.normaliseTargetDb, d.normaliseTargetDb);
    EXPECT_EQ (p.preserveOriginalFormat, d.preserveOriginalFormat);
    // Skip is reported on only because the switch and detection both start on.
    EXPECT_TRUE (p.skipEmptyAndDup);   // the switch starts on, detection on

    // Every switch reaches its own field.
    a.row (0).setToggleState (true, juce::dontSendNotification);
    a.row (2).setToggleState (true, juce::dontSendNotification);
    a.row (3).setToggleState (true, juce::dontSendNotification);
    a.normalise().setValue (-9.5, juce::dontSendNotification);
    a.corr().setValue (0.8, juce::dontSendNotification);
    a.sideMid().setValue (-30.0, juce::dontSendNotification);
    a.chunk().setValue (0.5, juce::dontSendNotification);
    a.panned().setValue (3.0, juce::dontSendNotification);
    auto& s = a.switches();
    s.preserveOriginalFormat.setToggleState (false, juce::dontSendNotification);
    s.appendMono.setToggleState (true, juce::dontSendNotification);
    s.detectClipped.setToggleState (false, juce::dontSendNotification);
    s.includeSubfolders.setToggleState (false, juce::dontSendNotification);
    s.joinLRMonoPairs.setToggleState (true, juce::dontSendNotification);
    s.stripSilentStereoSide.setToggleState (true, juce::dontSendNotification);

    p = main.gatherSettings();
    EXPECT_TRUE (p.prefixSequential);
    EXPECT_TRUE (p.keepSameFolder);
    EXPECT_TRUE (p.normaliseOn);
    EXPECT_EQ (p.normaliseTargetDb, -9.5);
    EXPECT_EQ (p.corrThreshold, 0.8);
    EXPECT_EQ (p.midSideTrigger, -30.0);
    EXPECT_EQ (p.chunkSeconds, 0.5);
    EXPECT_EQ (p.pannedMonoMaxDiffDb, 3.0);
    EXPECT_FALSE (p.preserveOriginalFormat);
    EXPECT_TRUE (p.appendMono);
    EXPECT_FALSE (p.detectClipped);
    EXPECT_FALSE (p.includeSubfolders);
    EXPECT_TRUE (p.joinLRMonoPairs);
    EXPECT_TRUE (p.stripSilentStereoSide);

    // The workers' copies carry the same values.
    auto pre = toPreflightSettings (p);
    auto scan = toScanSettings (p);
    EXPECT_EQ (pre.chunkSeconds, 0.5);
    EXPECT_FALSE (pre.includeSubfolders);
    EXPECT_TRUE (pre.joinLRMonoPairs);
    EXPECT_TRUE (scan.appendMono);
    EXPECT_TRUE (scan.prefixSequential);
    EXPECT_TRUE (scan.keepSameFolder);
    EXPECT_EQ (scan.normaliseTargetDb, -9.5);
    EXPECT_FALSE (scan.preserveOriginalFormat);
}

//==============================================================================
namespace
{
/** Pumps until the sliders' start-up announcements have been delivered (they write the file). */
void deliverStartUpAnnouncements (MainComponentTestAccess a)
{
    // Waits for the first revision, up to 3 s, then pumps 50 ms more so further announcements
    // queued behind it are delivered too.
    auto deadline = juce::Time::getMillisecondCounter() + 3000;
    while (a.revision() == 0 && juce::Time::getMillisecondCounter() < deadline)
        pump (20);
    pump (50);
}

juce::String savedBytes()
{
    juce::MemoryBlock bytes;
    settingsFile().loadFileAsData (bytes);
    // Converts the raw block without parsing, so the comparison sees the line endings and every
    // byte.
    return bytes.toString();
}

/** The whole file as JUCE writes it for these 18 value texts, in key order. */
juce::String fileBytes (const std::array<const char*, 18>& texts)
{
    // The exact layout expected: XML header, one blank line, two-space indented VALUE elements,
    // and CRLF after every line.
    juce::String out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n";
    for (size_t i = 0; i < texts.size(); ++i)
        out << "  <VALUE name=\"" << keyOrder[i] << "\" val=\"" << texts[i] << "\"/>\r\n";
    return out + "</PROPERTIES>\r\n";
}
}   // namespace

TEST_F (SettingsTest, TheFileKeepsItsBytesAndARoundTripChangesNothing)
{
    // The bytes this program has always written for these options; a file read back and written
    // again must not change, so an options file of an earlier version stays as it is.
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::String>> file;   // empty: no file at all
        std::function<void (MainComponentTestAccess&)> change;
        std::array<const char*, 18> written;
    };
    // The expected texts are exact bytes. -7.9 set on the slider is written as
    // "-7.899999999999999". Values between steps snap before writing: chunk 1.234 gives "1.23",
    // normalise -12.37 gives "-12.4", side/mid -40.04 gives "-40.0", pan 6.6 gives "7.0".
    const Case cases[] = {
        { "fresh window", {}, [] (MainComponentTestAccess&) {}, { "1", "1", "0", "1", "0", "0", "-3.0", "0.99", "-50.0", "3.0", "0.0", "0", "1", "1", "1", "1", "0", "0" } },
        { "every option changed", {}, [] (MainComponentTestAccess& a)
          {
              a.sampleRate().setSelectedId (4, juce::sendNotificationSync);
              a.bitDepth().setSelectedId (4, juce::sendNotificationSync);
              a.row (0).setToggleState (true, juce::sendNotificationSync);
              a.row (1).setToggleState (false, juce::sendNotificationSync);
              a.row (2).setToggleState (true, juce::sendNotificationSync);
              a.row (3).setToggleState (true, juce::sendNotificationSync);
              a.normalise().setValue (-7.9, juce::sendNotificationSync);
              a.corr().setValue (0.9123, juce::sendNotificationSync);
              a.sideMid().setValue (-12.3, juce::sendNotificationSync);
              a.chunk().setValue (0.37, juce::sendNotificationSync);
              a.panned().setValue (13.0, juce::sendNotificationSync);
              auto& s = a.switches();
              // These six switches flip from their defaults. detectDupEmpty is left on, so its
              // text stays "1".
              for (auto* t : { &s.appendMono, &s.detectClipped, &s.includeSubfolders, &s.preserveOriginalFormat,
                               &s.joinLRMonoPairs, &s.stripSilentStereoSide })
                  t->setToggleState (! t->getToggleState(), juce::sendNotificationSync);
          },
          { "4", "4", "1", "0", "1", "1", "-7.899999999999999", "0.9123", "-12.3", "0.37", "13.0", "1", "1", "0", "0", "0", "1", "1" } },
        { "detection off keeps the skip switch", {}, [] (MainComponentTestAccess& a)
          { a.switches().detectDupEmpty.setToggleState (false, juce::sendNotificationSync); },
          { "1", "1", "0", "1", "0", "0", "-3.0", "0.99", "-50.0", "3.0", "0.0", "0", "0", "1", "1", "1", "0", "0" } },
        { "above the ranges, stray key, keys out of order", { { "windowColour", "red" }, { "chunkSeconds", "50" }, { "corrThreshold", "2" }, { "midSideTrigger", "-200" }, { "normaliseTargetDb", "5" }, { "pannedMonoMaxDiffDb", "30" }, { "sampleRateId", "7" }, { "bitDepthId", "9" }, { "normaliseOn", "yes" }, { "appendMono", "2" } }, [] (MainComponentTestAccess&) {}, { "6", "4", "0", "1", "0", "0", "0.0", "0.99", "-90.0", "10.0", "24.0", "1", "1", "1", "1", "1", "0", "0" } },
        { "below the ranges and text", { { "chunkSeconds", "0" }, { "corrThreshold", "0.2" }, { "midSideTrigger", "x" }, { "normaliseTargetDb", "-40" }, { "pannedMonoMaxDiffDb", "-2" }, { "sampleRateId", "-3" }, { "bitDepthId", "fast" } }, [] (MainComponentTestAccess&) {}, { "1", "1", "0", "1", "0", "0", "-24.0", "0.5", "-1.0", "0.01", "0.0", "0", "1", "1", "1", "1", "0", "0" } },
        { "values between the steps", { { "chunkSeconds", "1.234" }, { "corrThreshold", "0.95012" }, { "midSideTrigger", "-40.04" }, { "normaliseTargetDb", "-12.37" }, { "pannedMonoMaxDiffDb", "6.6" }, { "sampleRateId", "2" }, { "bitDepthId", "2" }, { "normaliseOn", "1" }, { "skipEmptyAndDup", "1" }, { "detectDupEmpty", "0" } }, [] (MainComponentTestAccess&) {}, { "2", "2", "0", "1", "0", "1", "-12.4", "0.9500999999999999", "-40.0", "1.23", "7.0", "0", "0", "1", "1", "1", "0", "0" } },
    };

    // The first window writes the file on close. A second window must load it and leave the bytes
    // unchanged, both after its announcements and after closing.
    for (auto& c : cases)
    {
        settingsFile().deleteFile();
        if (! c.file.empty())
            writeSettings (c.file);
        {
            MainComponent main;
            MainComponentTestAccess a { main };
            deliverStartUpAnnouncements (a);
            c.change (a);
        }
        const auto written = savedBytes();
        EXPECT_EQ (written, fileBytes (c.written)) << c.what;

        {
            MainComponent main;
            // Builds the accessor inline from the window so its revision can be watched.
            deliverStartUpAnnouncements ({ main });
            EXPECT_EQ (savedBytes(), written) << c.what << ": after loading";
        }
        EXPECT_EQ (savedBytes(), written) << c.what << ": after closing";
    }
}
