// Saving the log view as a file: the proposed name and folder, the ".txt" rule, and the write
// through a temporary file that leaves the target whole when anything fails.

#include <juce_core/juce_core.h>

#include "engine/LiteralPaths.h"
#include "mainwindow/SavedLogFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
juce::String bytesOf (const juce::File& f)
{
    auto block = testsupport::readBytes (f);
    return juce::String::fromUTF8 ((const char*) block.getData(), (int) block.getSize());
}

/** Every file in the folder, hidden ones included: a write leaves no temporary file behind. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (f.getFileName());
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere (f.getFileName());
    names.sort (false);
    return names;
}

/** HOME points at a scratch folder for as long as the object lives. */
struct ScratchHome
{
    ScratchHome()
    {
        if (auto* old = std::getenv ("HOME"))
            previous = old;
        if (auto* old = std::getenv ("XDG_CONFIG_HOME"))
            previousConfig = old;
        setenv ("HOME", home.path().getFullPathName().toRawUTF8(), 1);
        // The documents folder is looked up through the XDG user folders, below HOME here.
        unsetenv ("XDG_CONFIG_HOME");
    }
    ~ScratchHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        if (previousConfig.isNotEmpty())
            setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
    }

    testsupport::ScratchFolder home;
    juce::String previous, previousConfig;
};
}   // namespace

TEST (SavedLogFile, ProposedNameAndFolder)
{
    ScratchHome scratch;
    testsupport::ScratchFolder target;
    const juce::Time when (2024, 2, 9, 14, 5, 31);   // 9 March 2024, months count from 0

    EXPECT_EQ (proposedSavedLogFile (target.path(), when), target / "trimwell log 2024-03-09 14.05.31.txt");

    // A target folder that no longer exists: the documents folder, and where that does not exist
    // either, the home folder.
    auto gone = target / "gone";
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_FALSE (documents.isDirectory());
    EXPECT_EQ (proposedSavedLogFile (gone, when).getParentDirectory(), scratch.home.path());
    EXPECT_EQ (proposedSavedLogFile ({}, when).getParentDirectory(), scratch.home.path());

    ASSERT_TRUE (documents.createDirectory());
    EXPECT_EQ (proposedSavedLogFile (gone, when), documents.getChildFile ("trimwell log 2024-03-09 14.05.31.txt"));
}

TEST (SavedLogFile, TxtIsAppendedOnlyToANameWithoutExtension)
{
    const juce::File folder ("/tmp/logs");
    struct Case
    {
        const char* chosen;
        const char* saved;
    };
    const Case cases[] = {
        { "notes", "notes.txt" },
        { "notes.md", "notes.md" },
        { "notes.txt", "notes.txt" },
        { "notes.", "notes." },
        { "my log 1", "my log 1.txt" },
        { "~", "~.txt" },   // a name, not the home folder
        { "~notes", "~notes.txt" },
    };
    for (auto& c : cases)
        EXPECT_EQ (savedLogFileFor (childFileLiterally (folder, c.chosen)), childFileLiterally (folder, c.saved)) << c.chosen;
}

TEST (SavedLogFile, ViewTextIsEveryLinesRunsJoinedWithALineBreak)
{
    const auto white = juce::Colours::white, pink = juce::Colours::pink;
    const auto utf8 = [] (const char* s)
    { return juce::String::fromUTF8 (s); };

    struct Case
    {
        const char* what;
        std::vector<TerminalLine> lines;
        juce::String text;
    };
    const Case cases[] = {
        { "empty view", {}, {} },
        { "a line without runs", { {} }, "\n" },
        { "an empty run", { { { {}, white } } }, "\n" },
        { "runs joined without separators", { { { "001 ", white }, { "take.wav", pink }, { " (mono)", white } }, { { "x", white } } }, "001 take.wav (mono)\nx\n" },
        // A leading byte-order mark character is text like any other; so are letters of 2 to 4 bytes.
        { "bytes kept as they are",
          { { { utf8 ("\xef\xbb\xbf"
                      "caf\xc3\xa9 "),
                white },
              { utf8 ("\xe2\x80\x94 \xf0\x9f\x8e\xbb"), pink } },
            { { "\t", white } } },
          utf8 ("\xef\xbb\xbf"
                "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xbb\n\t\n") },
    };
    for (auto& c : cases)
    {
        // Byte for byte: juce::String's equality would let a changed encoding through.
        EXPECT_EQ (std::string (savedLogText (c.lines).toRawUTF8()), std::string (c.text.toRawUTF8())) << c.what;
    }

    // A long view: the same text as joining the lines one by one.
    std::vector<TerminalLine> lines;
    juce::String joined;
    for (int i = 0; i < 3000; ++i)
    {
        lines.push_back ({ { juce::String (i).paddedLeft ('0', 3) + " ", white }, { utf8 ("take_\xc3\xa9") + juce::String (i), pink } });
        joined += lines.back()[0].text + lines.back()[1].text + "\n";
    }
    EXPECT_EQ (std::string (savedLogText (lines).toRawUTF8()), std::string (joined.toRawUTF8()));
}

TEST (SavedLogFile, WritesUtf8WithCrLfAndNoByteOrderMark)
{
    testsupport::ScratchFolder folder;
    auto target = folder / "log.txt";

    ASSERT_TRUE (writeLogTextFile (target, juce::String::fromUTF8 ("Preflight summary:\n  caf\xc3\xa9.wav\n\n")));
    EXPECT_EQ (bytesOf (target), juce::String::fromUTF8 ("Preflight summary:\r\n  caf\xc3\xa9.wav\r\n\r\n"));
    auto block = testsupport::readBytes (target);
    ASSERT_GE (block.getSize(), 3u);
    EXPECT_NE ((unsigned char) block[0], 0xefu) << "byte-order mark";

    // An existing file is replaced as a whole, and nothing else is left in the folder.
    ASSERT_TRUE (writeLogTextFile (target, "one\n"));
    EXPECT_EQ (bytesOf (target), "one\r\n");
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("log.txt"));
}

TEST (SavedLogFile, FailedWriteLeavesTheTargetAsItWas)
{
    testsupport::ScratchFolder folder;

    // A file stands where a folder of the path should be.
    auto blocker = folder / "not a folder";
    ASSERT_TRUE (blocker.replaceWithText ("keep me"));
    EXPECT_FALSE (writeLogTextFile (blocker.getChildFile ("log.txt"), "text\n"));
    EXPECT_EQ (blocker.loadFileAsString(), "keep me");

    // A folder stands where the file should be: it stays, with what is in it.
    auto folderInTheWay = folder / "log.txt";
    ASSERT_TRUE (folderInTheWay.createDirectory());
    EXPECT_FALSE (writeLogTextFile (folderInTheWay, "text\n"));
    EXPECT_TRUE (folderInTheWay.isDirectory());

    // An empty one too, which a plain replace would have removed.
    ASSERT_TRUE (folderInTheWay.getChildFile ("inner").createDirectory());
    auto empty = folderInTheWay.getChildFile ("inner");
    EXPECT_FALSE (writeLogTextFile (empty, "text\n"));
    EXPECT_TRUE (empty.isDirectory());

    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ({ "log.txt", "not a folder" }));
}

TEST (SavedLogFile, EveryNameIsWrittenInTheFolderAsked)
{
    // The temporary file has a short name of its own: a name at the system's limit of 255 bytes
    // still fits (a temporary named after it would not).
    const auto longest = juce::String::repeatedString ("a", 251) + ".txt";
    ASSERT_EQ (longest.getNumBytesAsUTF8(), 255u);

    for (const auto& name : { juce::String ("~saved.txt"), juce::String ("~"), juce::String ("..dots.txt"), longest,
                              juce::String::fromUTF8 ("caf\xc3\xa9 log.txt") })
    {
        testsupport::ScratchFolder folder;
        auto target = childFileLiterally (folder.path(), name);
        ASSERT_TRUE (writeLogTextFile (target, "line\n")) << name;
        EXPECT_EQ (bytesOf (target), "line\r\n") << name;
        EXPECT_EQ (namesIn (folder.path()), juce::StringArray (name)) << name;
    }
}

TEST (SavedLogFile, ALinkAtTheChosenNameIsReplacedNotWrittenThrough)
{
    testsupport::ScratchFolder folder, elsewhere;
    auto outside = elsewhere / "precious.txt";
    ASSERT_TRUE (outside.replaceWithText ("not yours"));
    auto target = folder / "log.txt";
    ASSERT_TRUE (outside.createSymbolicLink (target, false));

    ASSERT_TRUE (writeLogTextFile (target, "saved\n"));
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (bytesOf (target), "saved\r\n");
    EXPECT_EQ (outside.loadFileAsString(), "not yours");
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("log.txt"));
}
