// tools/check-banned-calls.sh on small trees of its own: a planted use of a banned JUCE File call
// in product code fails the check and is named, also after a digit separator or a raw string with
// a quote; comments, strings, raw strings, longer names, other folders and the allowed uses do not.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct CheckResult
{
    int status = -1;
    juce::String output;
};

/** Runs the check on tree, keeping what it printed. */
CheckResult runCheck (const juce::File& tree)
{
    const juce::File script (juce::String (TRIMWELL_SOURCE_DIR) + "/tools/check-banned-calls.sh");
    const auto out = tree.getChildFile ("check-output.txt");   // outside the folders it checks
    CheckResult r;
    r.status = testsupport::runCommand ("bash " + script.getFullPathName().quoted ('\'') + " "
                                        + tree.getFullPathName().quoted ('\'') + " > " + out.getFullPathName().quoted ('\'') + " 2>&1");
    r.output = out.loadFileAsString();
    return r;
}

/** A tree with product code that uses none of the calls, only mentions them where that is allowed. */
void writeCleanTree (const testsupport::ScratchFolder& tree)
{
    const std::pair<const char*, const char*> files[] = {
        { "engine/Reader.cpp", "// getChildFile reads \"~\" as home: joinPathLiterally instead.\n"
                               "/* moveFileTo and copyFileTo fall back to a copy;\n   FileOutputStream opens by path. */\n"
                               "juce::File join (const juce::File& f) { return joinPathLiterally (f, \"getChildFile\"); }\n"
                               "char quote = '\"'; int getChildFileCount = 0; void myFileOutputStreamX();\n" },
        { "pipeline/Log.h", "#pragma once\nstruct LogStream; // not a FileOutputStream\n" },
        // Raw strings (with quotes and a delimiter of their own), digit separators and prefixed
        // characters hide no code, and the names inside the raw strings are text.
        { "pipeline/Literals.cpp", "const char* a = R\"(appendText \"x)\"; long n = 1'000'000; char c = u8'a';\n"
                                   "const char* b = u8R\"end(loadFileAsData )\" \")end\"; auto h = 0xFF'FFu; char q = '\\'';\n" },
        { "app/Main.cpp", "int main() { return 0; }\n" },
        { "uikit/SettingsLocation.cpp", "juce::File f = base.getChildFile (\"Tamvox\");\n" },
        { "mainwindow/Window.cpp", "const char* text = \"overwriteTargetFileWithTemporary\";\n" },
        // Outside product code the calls are fine.
        { "tests/Fixture.cpp", "auto f = base.getChildFile (name); f.moveFileTo (other);\n" },
        { "tools/Bench.cpp", "juce::TemporaryFile t;\n" },
    };

    for (const auto& [path, text] : files)
    {
        const auto file = tree / path;
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    }
}
}   // namespace

TEST (BannedCallsCheck, CleanTreePasses)
{
    testsupport::ScratchFolder tree;
    writeCleanTree (tree);

    const auto r = runCheck (tree.path());
    EXPECT_EQ (r.status, 0) << r.output;
    EXPECT_EQ (r.output, "banned calls: none outside the allow list\n");
}

TEST (BannedCallsCheck, PlantedUsesFailAndAreNamed)
{
    struct Case
    {
        const char* file;
        const char* code;
        const char* reported;   // the line the check prints, up to its arrow
    };

    const Case cases[] = {
        { "engine/Planted.cpp", "void f (const juce::File& d, const juce::String& n)\n{\n    d.getChildFile (n);\n}\n", "engine/Planted.cpp:3: getChildFile" },
        { "pipeline/Planted.cpp", "/* a comment */ void g() { src.moveFileTo (dst); }\n", "pipeline/Planted.cpp:1: moveFileTo" },
        { "app/Planted.h", "std::unique_ptr<juce::FileInputStream> in; // reads by path\n", "app/Planted.h:1: FileInputStream" },
        { "uikit/Planted.cpp", "auto s = f.createOutputStream();\n", "uikit/Planted.cpp:1: createOutputStream" },
        { "mainwindow/Planted.cpp", "juce::TemporaryFile t (target);\n", "mainwindow/Planted.cpp:1: TemporaryFile" },
        { "engine/platform/Deep.cpp", "f.withFileExtension (\".wav\").copyFileTo (g);\n", "engine/platform/Deep.cpp:1: withFileExtension" },
        // The calls that open, write or pick a name by path inside.
        { "engine/New1.cpp", "auto f = d.getNonexistentChildFile (\"x\", \".wav\");\n", "engine/New1.cpp:1: getNonexistentChildFile" },
        { "engine/New2.cpp", "auto f = g.getNonexistentSibling();\n", "engine/New2.cpp:1: getNonexistentSibling" },
        { "engine/New3.cpp", "f.replaceWithText (t);\n", "engine/New3.cpp:1: replaceWithText" },
        { "engine/New4.cpp", "f.replaceWithData (p, n);\n", "engine/New4.cpp:1: replaceWithData" },
        { "engine/New5.cpp", "f.appendText (t);\n", "engine/New5.cpp:1: appendText" },
        { "engine/New6.cpp", "f.appendData (p, n);\n", "engine/New6.cpp:1: appendData" },
        { "engine/New7.cpp", "auto t = f.loadFileAsString();\n", "engine/New7.cpp:1: loadFileAsString" },
        { "engine/New8.cpp", "f.loadFileAsData (block);\n", "engine/New8.cpp:1: loadFileAsData" },
        // A digit separator, or a quote inside a raw string, must not open a literal that hides
        // the call after it until the next quote on the line.
        { "engine/Separator.cpp", "int n = 1'000; d.getChildFile (n); char c = 'x';\n", "engine/Separator.cpp:1: getChildFile" },
        { "pipeline/Raw.cpp", "auto r = R\"(say \"hi)\"; d.moveFileTo (x); auto s = \"t\";\n", "pipeline/Raw.cpp:1: moveFileTo" },
        { "pipeline/RawDelimited.cpp", "auto r = R\"end(a)\" \"b)end\"; d.copyFileTo (x); auto s = \"t\";\n",
          "pipeline/RawDelimited.cpp:1: copyFileTo" },
        { "app/HexSeparator.cpp", "auto m = 0xFF'FF; auto s = f.loadFileAsString(); char c = 'x';\n", "app/HexSeparator.cpp:1: loadFileAsString" },
        // An allowed call in another file, or another call in the allowed file, is not allowed.
        { "uikit/Other.cpp", "base.getChildFile (\"x\");\n", "uikit/Other.cpp:1: getChildFile" },
        { "uikit/SettingsLocation.cpp", "juce::File f = base.getChildFile (\"Tamvox\");\nf.getSiblingFile (name);\n", "uikit/SettingsLocation.cpp:2: getSiblingFile" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        testsupport::ScratchFolder tree;
        writeCleanTree (tree);
        const auto file = tree / c.file;
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (c.code, false, false, "\n"));

        const auto r = runCheck (tree.path());
        EXPECT_EQ (r.status, 1) << r.output;
        EXPECT_TRUE (r.output.startsWith (juce::String (c.reported) + "   <- banned")) << r.output;
        EXPECT_FALSE (r.output.contains ("none outside")) << r.output;
    }

    // Two calls on one line are both named.
    testsupport::ScratchFolder tree;
    writeCleanTree (tree);
    ASSERT_TRUE ((tree / "engine/Two.cpp").replaceWithText ("f.withFileExtension (\".wav\").copyFileTo (g);\n", false, false, "\n"));
    const auto r = runCheck (tree.path());
    EXPECT_EQ (r.status, 1);
    EXPECT_TRUE (r.output.contains ("engine/Two.cpp:1: withFileExtension")) << r.output;
    EXPECT_TRUE (r.output.contains ("engine/Two.cpp:1: copyFileTo")) << r.output;
}
