// The benchmarks' own folder: made new inside a folder the user names, it is the only thing they
// remove; what was in the given folder stays as it was, byte for byte.

#include "tests/support/TestSupport.h"
#include "tools/BenchSupport.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

/** Every entry below a folder, links not followed: a folder, a file with its bytes, or a link with
    its target.
*/
std::map<std::string, std::string> snapshotOf (const fs::path& root)
{
    std::map<std::string, std::string> entries;

    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        const auto relative = fs::relative (entry.path(), root).string();

        if (entry.is_symlink())
            entries[relative] = "link to " + fs::read_symlink (entry.path()).string();
        else if (entry.is_directory())
            entries[relative] = "folder";
        else
        {
            std::ifstream in (entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            entries[relative] = "file " + bytes.str();
        }
    }

    return entries;
}

void writeFile (const fs::path& file, const std::string& bytes)
{
    std::ofstream (file, std::ios::binary) << bytes;
}

/** A folder as a user's: a recording, a note, a subfolder with a take, a link to the subfolder, a
    link to nowhere, and the names the benchmark asks for taken by a folder, a file and a link.
*/
struct UsersFolder : public ::testing::Test
{
    void SetUp() override
    {
        writeFile (root / "take 1.wav", std::string ("RIFF\0\0\0\0WAVEdata", 16));
        writeFile (root / "notes.txt", "keep these\n");
        fs::create_directory (root / "Session");
        writeFile (root / "Session" / "take 2.wav", "RIFF take two");
        fs::create_directory_symlink ("Session", root / "to session");
        fs::create_symlink ("/nonexistent/trimwell", root / "dangling");
        fs::create_directory (root / "bench");
        writeFile (root / "bench" / "old.txt", "from an earlier run of someone's");
        writeFile (root / "bench-2", "a file at the second name");
        fs::create_directory_symlink ("Session", root / "bench-3");
        before = snapshotOf (root);
    }

    testsupport::ScratchFolder scratch;
    const fs::path root { scratch.path().getFullPathName().toStdString() };
    std::map<std::string, std::string> before;
};

TEST_F (UsersFolder, OnlyTheNewFolderIsMadeAndOnlyItIsRemoved)
{
    {
        bench::ScratchFolder own (juce::File (root.string()), "bench");
        ASSERT_TRUE (own.made()) << own.failure();

        // The first free name: a folder, a file or a link at a name is never taken over.
        EXPECT_EQ (own.path().getFullPathName().toStdString(), (root / "bench-4").string());
        auto during = snapshotOf (root);
        EXPECT_EQ (during.erase ("bench-4"), 1u);
        EXPECT_EQ (during, before);

        // What a benchmark leaves in it: files, a nested folder, and links that lead out of it to
        // the user's folder, file and subfolder.
        const fs::path made = own.path().getFullPathName().toStdString();
        writeFile (made / "generated.wav", "generated");
        fs::create_directories (made / "twl" / "Mono Files");
        writeFile (made / "twl" / "Mono Files" / "out.wav", "output");
        fs::create_directory_symlink (root / "Session", made / "twl" / "link to session");
        fs::create_symlink (root / "notes.txt", made / "link to notes");
        fs::create_directory_symlink (root, made / "link to the parent");
    }

    EXPECT_EQ (snapshotOf (root), before);
}

TEST_F (UsersFolder, AFolderPutAtItsNameIsNotRemoved)
{
    bench::ScratchFolder own (juce::File (root.string()), "bench");
    ASSERT_TRUE (own.made()) << own.failure();
    const fs::path made = own.path().getFullPathName().toStdString();
    writeFile (made / "generated.wav", "generated");

    // Moved away, and another folder put at its name: the removal works on what it made, and leaves
    // the newcomer and its file alone.
    fs::rename (made, root / "moved away");
    fs::create_directory (made);
    writeFile (made / "theirs.txt", "not the benchmark's");
    const auto withNewcomer = snapshotOf (root);

    EXPECT_FALSE (own.remove());
    auto after = snapshotOf (root);
    EXPECT_EQ (after.erase ("moved away"), 1u) << "the folder made stands, emptied, where it was moved";
    auto expected = withNewcomer;
    expected.erase ("moved away");
    expected.erase ("moved away/generated.wav");
    EXPECT_EQ (after, expected);
}

TEST (BenchScratchFolder, AFolderThatCannotBeMadeSaysWhyAndMakesNothing)
{
    testsupport::ScratchFolder scratch;
    const fs::path root = scratch.path().getFullPathName().toStdString();
    writeFile (root / "a file", "x");

    for (const auto& parent : { root / "missing", root / "a file" })
    {
        bench::ScratchFolder own (juce::File (parent.string()), "bench");
        EXPECT_FALSE (own.made()) << parent;
        EXPECT_TRUE (own.failure().isNotEmpty()) << parent;
        EXPECT_EQ (own.path(), juce::File()) << parent;
    }

    EXPECT_EQ (snapshotOf (root), (std::map<std::string, std::string> { { "a file", "file x" } }));
}

TEST (BenchArguments, TheFolderGivenIsOnlyTheParent)
{
    testsupport::ScratchFolder scratch;
    const auto given = scratch.path().getFullPathName().toStdString();
    const std::string name = "trimwell-some-bench";
    char* argv[] = { const_cast<char*> ("SomeBench"), const_cast<char*> ("2"), const_cast<char*> ("0.5"), const_cast<char*> (given.c_str()) };

    const auto args = bench::parseArgs (4, argv, 1, juce::String (name));
    EXPECT_EQ (args.runs, 2);
    EXPECT_DOUBLE_EQ (args.scale, 0.5);
    EXPECT_EQ (args.parent, scratch.path());
    // The older field names a new folder inside the one given, never the given one.
    EXPECT_EQ (args.folder.getParentDirectory(), scratch.path());
    EXPECT_FALSE (args.folder.exists());

    const auto defaults = bench::parseArgs (1, argv, 3);
    EXPECT_EQ (defaults.runs, 3);
    EXPECT_EQ (defaults.parent, juce::File::getSpecialLocation (juce::File::tempDirectory));
}
}   // namespace
