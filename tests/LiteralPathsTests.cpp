// Names read from disk joined to their folders as text, the naming of outputs made from such
// names, and the textual test of whether a path lies below a folder.

#include "engine/LiteralPaths.h"
#include "engine/OutputNaming.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Builds paths with createFileWithoutCheckingPath or the literal helpers and compares their full
// path names as strings, so nothing depends on what exists on disk apart from the scratch folder
// of the last test. The first test passes odd entry names through childFileLiterally,
// siblingFileLiterally, joinPathLiterally and withFileExtensionLiterally. The second drives
// pathBelowFolder and liesBelowFolder from one table of base, path and expected text. The third
// sends such names through mirrorIntoFolder and the output-naming helpers and checks that each
// result stays in the mirrored subfolder.
const juce::File folder = juce::File::createFileWithoutCheckingPath ("/projects/song");

// Comparing the text rather than juce::File objects makes EXPECT_EQ print both paths when a case
// fails.
juce::String pathOf (const juce::File& f)
{
    return f.getFullPathName();
}
}   // namespace

TEST (LiteralPaths, NamesAreJoinedAsTheyStand)
{
    // Every one of these is a plain entry name; getChildFile would read the first four as home
    // folders or paths below the working folder.
    for (const juce::String name : { "~", "~root", "~old", "~take.wav", "~.wav", "..d.wav", ".e.wav", "..", "a\\b.wav",
                                     " with  spaces .wav" })
    {
        // The result must be the folder, one slash and the name unchanged, so "~" gives
        // "/projects/song/~" and not a home folder.
        EXPECT_EQ (pathOf (childFileLiterally (folder, name)), "/projects/song/" + name);
        // A sibling of "x.wav" must land in the same folder with only the entry name replaced,
        // whatever characters the new name holds.
        EXPECT_EQ (pathOf (siblingFileLiterally (childFileLiterally (folder, "x.wav"), name)), "/projects/song/" + name);
        // getFileName must return the name as given, so the backslash in "a\\b.wav" stays part of
        // one entry name.
        EXPECT_EQ (childFileLiterally (folder, name).getFileName(), name);
    }

    // Joining at the root adds no second slash: "/" and "~" give "/~".
    EXPECT_EQ (pathOf (childFileLiterally (juce::File ("/"), "~")), "/~");
    // Each part of a relative path with slashes is joined as text, so "~" and "~old" stay folder
    // names below the project.
    EXPECT_EQ (pathOf (joinPathLiterally (folder, "~/~old/a\\b.wav")), "/projects/song/~/~old/a\\b.wav");
    // An empty relative path gives the folder itself, with no trailing slash.
    EXPECT_EQ (pathOf (joinPathLiterally (folder, "")), "/projects/song");

    // Each row holds the name in the folder, the extension passed and the expected name. The rows
    // show that only the last dot suffix is replaced ("~.aif" gives "~.wav"), and that a name with
    // no suffix, such as "~", gets one added. A leading dot is not a suffix (".e.aif" gives
    // ".e.wav"), an extension given without a dot still gets one, and "~take.WAV" shows that the
    // old suffix's letter case is dropped.
    const struct
    {
        const char *name, *extension, *expected;
    } extensions[] = {
        { "~take.WAV", ".wav", "~take.wav" },
        { "~", ".wav", "~.wav" },
        { "~.aif", ".wav", "~.wav" },
        { ".e.aif", ".wav", ".e.wav" },
        { "..d.flac", "wav", "..d.wav" },
        { "a\\b.wav", ".flac", "a\\b.flac" },
    };

    // Streaming the row's name labels any failing row.
    for (const auto& c : extensions)
        EXPECT_EQ (pathOf (withFileExtensionLiterally (childFileLiterally (folder, c.name), c.extension)),
                   "/projects/song/" + juce::String (c.expected))
            << c.name;
}

TEST (LiteralPaths, WhatLiesBelowAFolderIsJudgedByItsText)
{
    // Each row gives a base folder, a path and the text expected below the base, where empty means
    // not below. The folder itself, a longer sibling name, "..", ".", a doubled or trailing slash,
    // a path starting with "~" and a different letter case all give empty. The test therefore
    // expects a purely textual judgement with no normalising first.
    const struct
    {
        const char *base, *path, *below;
    } cases[] = {
        { "/projects/song", "/projects/song/Kick.wav", "Kick.wav" },
        { "/projects/song", "/projects/song/~/~old/a\\b.wav", "~/~old/a\\b.wav" },
        { "/projects/song", "/projects/song/..d.wav", "..d.wav" },
        { "/projects/song", "/projects/song", "" },             // the folder itself
        { "/projects/song", "/projects/songs/Kick.wav", "" },   // a prefix, not a parent
        { "/projects/song", "/projects/Kick.wav", "" },
        { "/projects/song", "/projects/song/../Kick.wav", "" },
        { "/projects/song", "/projects/song/a/../../Kick.wav", "" },
        { "/projects/song", "/projects/song/./Kick.wav", "" },
        { "/projects/song", "/projects/song//Kick.wav", "" },
        { "/projects/song", "/projects/song/a/", "" },
        { "/projects/song", "~/Kick.wav", "" },
        { "/projects/song", "/PROJECTS/song/Kick.wav", "" },   // letter case counts on this system
        { "/", "/Kick.wav", "Kick.wav" },
        { "", "/Kick.wav", "" },
    };

    // liesBelowFolder must be true exactly when pathBelowFolder gives non-empty text. For example,
    // base "/" with "/Kick.wav" gives "Kick.wav" and true, while an empty base gives "" and false.
    for (const auto& c : cases)
    {
        const auto base = juce::File::createFileWithoutCheckingPath (c.base);
        const auto path = juce::File::createFileWithoutCheckingPath (c.path);
        EXPECT_EQ (pathBelowFolder (base, path), juce::String (c.below)) << c.base << " | " << c.path;
        EXPECT_EQ (liesBelowFolder (base, path), juce::String (c.below).isNotEmpty()) << c.base << " | " << c.path;
    }
}

TEST (LiteralPaths, OutputNamesMadeFromOddNamesStayInTheirFolder)
{
    // A real folder on disk, needed for the makeUniquePath check that looks at existing files.
    testsupport::ScratchFolder dir;
    const auto target = dir / "song";
    const auto output = dir / "song/twl/Mono Files";

    for (const juce::String name : { "~", "~old", "~root", "~take", "..d", ".e", "a\\b" })
    {
        // For example, the name "~old" gives target/~/~old.AIF, where "~" is a literal subfolder
        // of target.
        const auto source = joinPathLiterally (target, "~/" + name + ".AIF");
        // The source's place below target is repeated below output, so the "~" subfolder survives
        // the move.
        const auto mirrored = mirrorIntoFolder (target, output, source);
        EXPECT_EQ (pathOf (mirrored), pathOf (output) + "/~/" + name + ".AIF");

        // With index 0 the expected name starts "001 ", followed by the rest of the name
        // unchanged.
        const auto numbered = makeNumberedName (mirrored, 0, true);
        EXPECT_EQ (numbered.getFileName(), "001 " + name + ".AIF");

        // Names handed out in one round are recorded here. A fresh set for each name keeps the
        // rounds independent, and the three calls below share it. The first call expects ".wav"
        // and the second ".aif". The third expects "_2.aif" because the second already claimed
        // ".aif".
        std::unordered_set<juce::String> claimed;
        const auto first = makeOutputPath (mirrored, false, claimed);
        const auto second = makeOutputPath (mirrored, true, claimed);
        const auto third = makeOutputPath (mirrored, true, claimed);
        EXPECT_EQ (pathOf (first), pathOf (output) + "/~/" + name + ".wav");
        EXPECT_EQ (pathOf (second), pathOf (output) + "/~/" + name + ".aif");
        EXPECT_EQ (pathOf (third), pathOf (output) + "/~/" + name + "_2.aif");

        // With true and 25, the expected name gains "_MONO_panL25" before the unchanged ".AIF".
        EXPECT_EQ (pathOf (makePannedMonoName (mirrored, true, 25)), pathOf (output) + "/~/" + name + "_MONO_panL25.AIF");
    }

    // Numbering past a name on disk stays beside it too.
    ASSERT_TRUE (output.createDirectory());
    // A real "~take.wav" on disk makes the name taken. makeUniquePath must then number it "_2"
    // beside the original, inside output.
    ASSERT_TRUE (childFileLiterally (output, "~take.wav").replaceWithText ("x"));
    EXPECT_EQ (pathOf (makeUniquePath (childFileLiterally (output, "~take.wav"))), pathOf (output) + "/~take_2.wav");

    // A source outside the target folder has no place of its own below the output folder.
    EXPECT_EQ (pathOf (mirrorIntoFolder (target, output, dir / "elsewhere/Kick.wav")), pathOf (output) + "/Kick.wav");
    // A source that reaches outside target through ".." is not below it by text. Like the
    // "elsewhere" source, it falls back to its bare file name directly in output.
    EXPECT_EQ (pathOf (mirrorIntoFolder (target, output, juce::File::createFileWithoutCheckingPath (pathOf (target) + "/../x/Kick.wav"))),
               pathOf (output) + "/Kick.wav");
}
