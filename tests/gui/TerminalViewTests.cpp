// The terminal view: line wrapping and colouring as tables of lines, the view's scrolling and
// sizing, whole report texts, and what a long report looks like (screenshot in the build folder).

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "mainwindow/TerminalText.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/gui/support/Artefacts.h"
#include "uikit/EmbeddedFonts.h"
#include "uikit/Palette.h"
#include "uikit/TamLookAndFeel.h"

#include <gtest/gtest.h>

using namespace Tamvox::ui;

// Test-only accessor around a MainComponent reference that reaches its terminal member and its
// handleScanLogLines handler directly; each use here wraps a component that lives for the whole
// test.
struct MainComponentTestAccess
{
    MainComponent& m;
    RichTerminal& terminal() { return m.terminal; }
    // Wraps the single line in a one-element StringArray, so a test drives the same handler a
    // batch of scan log lines goes through.
    void logLine (const juce::String& line) { m.handleScanLogLines (juce::StringArray (line)); }
};

namespace
{
// Shorthand for juce::String::repeatedString that keeps table rows short, e.g. repeated ("x", 3)
// gives "xxx".
juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

using testsupport::saveArtefact;

// Turns a brace list into a std::vector, the type wrapTerminalLine returns, so EXPECT_EQ can
// compare the two directly.
std::vector<juce::String> lines (std::initializer_list<juce::String> l)
{
    return l;
}

/** A line's runs as "text|A" or "text|T" pieces, A for accent, T for text colour. */
std::vector<juce::String> runsOf (const TerminalLine& line)
{
    std::vector<juce::String> out;
    for (auto& run : line)
    {
        // A run in any colour other than the two palette colours fails here, with the run's text
        // in the message, rather than being given a third letter.
        EXPECT_TRUE (run.colour == accentColour || run.colour == textColour) << run.text;
        // Example: a run "take.wav" in accentColour becomes "take.wav|A", and " -> Copied" in
        // textColour becomes " -> Copied|T".
        out.push_back (run.text + (run.colour == accentColour ? "|A" : "|T"));
    }
    return out;
}
}   // namespace

//==============================================================================
TEST (TerminalText, WrapsAt75WithHangingIndents)
{
    // "word " twenty times is 100 characters; trimEnd drops the final space, so 99 remain and the
    // line must break at a space.
    const auto words = repeated ("word ", 20).trimEnd();   // 99 characters
    // The prefix "Log file: " is 10 characters and the eight "/folder name" pieces add 96, so the
    // whole line is 106.
    const auto logPath = "Log file: " + repeated ("/folder name", 8);
    const auto accented = repeated ("\xc3\xa9", 75);   // 75 code points, 150 bytes

    // Each case carries a name that is streamed into the failure message, so a failing row can be
    // found in the table.
    struct Case
    {
        const char* what;
        juce::String line;
        std::vector<juce::String> expected;
    };
    // Worked traces: "Path: " is 6 characters, so line one holds 6 + 69 = 75 and the other 21 go
    // under a 6-space indent. The last space within 75 columns of the log path follows the fifth
    // "/folder", so line one is 65 characters and the continuation is indented by the 10-character
    // prefix. "Output (Stereo): " is 17, giving 17 + 58 = 75. Lower-case "path:" gets no indent
    // and breaks at its space, then hard at 75. In the last case the 6 spaces at the break vanish
    // from both lines.
    const Case cases[] = {
        { "empty", "", lines ({ "" }) },
        { "75 stays whole", repeated ("x", 75), lines ({ repeated ("x", 75) }) },
        { "76 breaks hard", repeated ("x", 76), lines ({ repeated ("x", 75), "x" }) },
        { "counts letters, not bytes", juce::String::fromUTF8 (accented.toRawUTF8()), lines ({ juce::String::fromUTF8 (accented.toRawUTF8()) }) },
        { "76 letters break", juce::String::fromUTF8 ((accented + "\xc3\xa9").toRawUTF8()),
          lines ({ juce::String::fromUTF8 (accented.toRawUTF8()), juce::String::fromUTF8 ("\xc3\xa9") }) },
        { "words break after the last space",
          words,
          lines ({ repeated ("word ", 15).trimEnd(), repeated ("word ", 5).trimEnd() }) },
        { "Path: 90 without space",
          "Path: " + repeated ("a", 90),
          lines ({ "Path: " + repeated ("a", 69), "      " + repeated ("a", 21) }) },
        { "Log file: breaks within 65 after the prefix",
          logPath,
          lines ({ "Log file: " + repeated ("/folder name", 4) + "/folder", "          name" + repeated ("/folder name", 3) }) },
        { "Output (Stereo): indent 17",
          "Output (Stereo): " + repeated ("b", 60),
          lines ({ "Output (Stereo): " + repeated ("b", 58), repeated (" ", 17) + "bb" }) },
        { "prefix is case-sensitive",
          "path: " + repeated ("a", 90),
          lines ({ "path:", repeated ("a", 75), repeated ("a", 15) }) },
        { "white space at a break disappears",
          repeated ("x", 74) + "      y",
          lines ({ repeated ("x", 74), "y" }) },
    };

    // Besides the exact table, every piece is checked against the 75-column limit, so overlong
    // output fails even if an expected row were wrong.
    for (auto& c : cases)
    {
        auto got = wrapTerminalLine (c.line);
        EXPECT_EQ (got, c.expected) << c.what;
        for (auto& piece : got)
            EXPECT_LE (piece.length(), 75) << c.what;
    }
}

TEST (TerminalText, ColoursLinesByTheirBeginning)
{
    struct Case
    {
        juce::String line;
        std::vector<juce::String> runs;
    };
    // The table pins down the rules: "Preflight summary: " with a trailing space is plain, so
    // headings must match exactly. "Processed:" accents the name only when " -> " follows it. A
    // row number needs exactly three digits and a following part, so "12 take.wav" and "012" stay
    // plain. "Found … in X" accents X only with the final colon. "Path:" and "Output" lines accent
    // what follows the last slash, and nothing when there is no slash or nothing after it.
    const Case cases[] = {
        { "Deets", { "Deets|A" } },
        { "Tamvox trimwell | Process complete.", { "Tamvox trimwell | Process complete.|A" } },
        { "Tamvox trimwell run log", { "Tamvox trimwell run log|A" } },
        { "Target folder path:", { "Target folder path:|A" } },
        { "Preflight summary:", { "Preflight summary:|A" } },
        { "Preflight summary: ", { "Preflight summary: |T" } },
        { "Processed: 001 take.wav -> Dual mono -> Converted to mono",
          { "Processed: 001 |T", "take.wav|A", " -> Dual mono -> Converted to mono|T" } },
        { "Processed: take.wav -> Copied", { "Processed: |T", "take.wav|A", " -> Copied|T" } },
        { "Processed: take.wav", { "Processed: take.wav|T" } },
        { "Processed: -> x", { "Processed: -> x|T" } },
        { "Path: /Drums/take.wav", { "Path: /Drums/|T", "take.wav|A" } },
        { "Output (Mono): Mono Files/Drums/kick_MONO.wav", { "Output (Mono): Mono Files/Drums/|T", "kick_MONO.wav|A" } },
        { "Output (Stereo): Stereo Files/a.wav", { "Output (Stereo): Stereo Files/|T", "a.wav|A" } },
        { "Path: take.wav", { "Path: take.wav|T" } },
        { "Path: /Drums/", { "Path: /Drums/|T" } },
        { "012 take.wav (stereo, size 1.2MB)", { "012 |T", "take.wav|A", " (stereo, size 1.2MB)|T" } },
        { "012 take.wav", { "012 |T", "take.wav|A" } },
        { "012  (odd)", { "012 |T", " (odd)|A" } },
        { "12 take.wav", { "12 take.wav|T" } },
        { "012", { "012|T" } },
        { "Found 3 audio files in Drums:", { "Found 3 audio files in |T", "Drums|A", ":|T" } },
        { "Found 3 audio files in Drums", { "Found 3 audio files in Drums|T" } },
        { "Found 2 duplicate files.", { "Found 2 duplicate files.|T" } },
        { "", { "|T" } },
    };

    // Each line is styled on its own; the line's text is the failure message.
    for (auto& c : cases)
        EXPECT_EQ (runsOf (styleTerminalLine (c.line)), c.runs) << c.line;
}

TEST (TerminalText, WrappedLinesKeepTheColoursOfTheWholeLine)
{
    // "Path: /" is 7 characters and the 89 letters hold no space, 96 in all, so this line can only
    // break hard.
    const auto pathA = "Path: /" + repeated ("a", 89);

    struct Case
    {
        const char* what;
        juce::String line;
        std::vector<std::vector<juce::String>> display;   // runs of each display line
    };
    // Colours are chosen on the whole line before it is wrapped, so a continuation starting "200"
    // is not taken for a file row. For pathA the first display line holds 7 + 68 = 75 characters
    // and the second a 6-space indent plus the other 21 letters, 68 + 21 = 89. The 15-space indent
    // of the output case is the width of "Output (Mono): ".
    const Case cases[] = {
        { "a continuation that begins with three digits is not a file row",
          "Measured correlation: 0.9900 | Median Side/Mid: -50.00 dB | Active chunks: 200 | Ignored silent chunks: 0 | Total chunks: 200",
          { { "Measured correlation: 0.9900 | Median Side/Mid: -50.00 dB | Active chunks:|T" },
            { "200 | Ignored silent chunks: 0 | Total chunks: 200|T" } } },
        { "a file name split by the wrap stays whole in the accent colour",
          "Path: /Session/Strings/Violins 1/take 01 close mic left side of the room.wav",
          { { "Path: /Session/Strings/Violins 1/|T", "take 01 close mic left side of the|A" },
            { "      |T", "room.wav|A" } } },
        { "an error row continues in its row's colours",
          juce::String::fromUTF8 ("001 Strings/take_01.wav \xe2\x80\x94 Sample rate 22050 Hz cannot be kept with the output settings chosen for this run"),
          { { "001 |T", juce::String::fromUTF8 ("Strings/take_01.wav \xe2\x80\x94 Sample rate 22050 Hz cannot be kept with the|A") },
            { "output settings chosen for this run|A" } } },
        { "a file name wrapped on a run-log line",
          "Processed: 001 take 01 of the violins close mic left side of the big room.wav -> Dual mono -> Converted to mono",
          { { "Processed: 001 |T", "take 01 of the violins close mic left side of the big|A" },
            { "room.wav|A", " -> Dual mono -> Converted to mono|T" } } },
        { "a file row wrapped in its details",
          "012 Strings/Violins 1/take 01 close mic left.wav (stereo, size 1.2MB, dual mono, shared folder)",
          { { "012 |T", "Strings/Violins 1/take 01 close mic left.wav|A", " (stereo, size 1.2MB, dual|T" },
            { "mono, shared folder)|T" } } },
        { "a hard break inside a name keeps the hanging indent",
          pathA,
          { { "Path: /|T", repeated ("a", 68) + "|A" }, { "      |T", repeated ("a", 21) + "|A" } } },
        { "the output's name on the continuation, under the indent",
          "Output (Mono): /Session/twl/Mono Files/Strings/Violins 12/take_00012 Violins section close mic.wav",
          { { "Output (Mono): /Session/twl/Mono Files/Strings/Violins 12/|T", "take_00012|A" },
            { repeated (" ", 15) + "|T", "Violins section close mic.wav|A" } } },
        { "a folder name split by the wrap",
          "Found 240 audio files in Session 2026-12-16 Orchestral overdubs and room tone:",
          { { "Found 240 audio files in |T", "Session 2026-12-16 Orchestral overdubs and room|A" }, { "tone|A", ":|T" } } },
        { "a plain line with a hanging indent is one run per display line",
          "Output settings: 48000 Hz, 24-bit, normalised to -1.0 dBFS peak, and some more words.",
          { { "Output settings: 48000 Hz, 24-bit, normalised to -1.0 dBFS peak, and some|T" },
            { repeated (" ", 17) + "more words.|T" } } },
        { "a line of white space that breaks into an empty display line",
          repeated (" ", 80) + "word",
          { { "|T" }, { "word|T" } } },
        { "a heading is not wrapped", "Tamvox trimwell | Process complete.", { { "Tamvox trimwell | Process complete.|A" } } },
        { "a line that fits is styled as it is", "Processed: 001 take.wav -> Copied", { { "Processed: 001 |T", "take.wav|A", " -> Copied|T" } } },
        { "an empty line", "", { { "|T" } } },
    };

    for (auto& c : cases)
    {
        // Each element is one display line holding its own runs, so a name split by the wrap
        // becomes one accent run on each line.
        const auto display = wrapStyledTerminalLine (c.line);
        std::vector<std::vector<juce::String>> got;
        for (auto& line : display)
            got.push_back (runsOf (line));
        EXPECT_EQ (got, c.display) << c.what;

        // The texts are those of the plain wrap, line for line: what SAVE LOG writes does not change.
        std::vector<juce::String> texts;
        for (auto& line : display)
        {
            juce::String text;
            for (auto& run : line)
                text << run.text;
            texts.push_back (text);
        }
        EXPECT_EQ (texts, wrapTerminalLine (c.line)) << c.what;
    }
}

//==============================================================================
TEST (RichTerminal, GrowsWithItsLinesAndShrinksWhenCleared)
{
    RichTerminal terminal;
    terminal.setTerminalFont (makeTerminalFont());
    // The 19-pixel line height comes from the terminal font set above; the content heights below
    // are counted in it.
    EXPECT_EQ (terminal.getLineHeight(), 19);
    // Only the size of design::terminal matters here, so its origin is moved to zero.
    terminal.setBounds (design::terminal.withZeroOrigin());

    auto& viewport = terminal.getViewport();
    auto* content = viewport.getViewedComponent();
    ASSERT_NE (content, nullptr);
    // With no lines the content is as tall as the viewport, 720, so there is nothing to scroll.
    EXPECT_EQ (content->getHeight(), 720);
    EXPECT_FALSE (viewport.getVerticalScrollBar().isVisible());

    for (int i = 0; i < 100; ++i)
        terminal.appendLine (singleRunLine ("line " + juce::String (i), textColour));

    EXPECT_EQ (terminal.getLines().size(), 100u);
    // 100 lines of 19 pixels plus 8 more: 1908 pixels.
    EXPECT_EQ (content->getHeight(), 8 + 100 * 19);
    // Appending keeps the view at its bottom: the position is the content height less the viewport
    // height.
    EXPECT_EQ (viewport.getViewPositionY(), content->getHeight() - viewport.getHeight());
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());

    terminal.clear();
    EXPECT_TRUE (terminal.getLines().empty());
    // Clearing brings the content back to the viewport's height, not to zero, and scrolls back to
    // the top.
    EXPECT_EQ (content->getHeight(), viewport.getHeight());
    EXPECT_EQ (viewport.getViewPositionY(), 0);
    EXPECT_FALSE (viewport.getVerticalScrollBar().isVisible());
}

TEST (RichTerminal, ShowsWholeTextsWrappedAndColoured)
{
    MainComponent main;
    auto& terminal = MainComponentTestAccess { main }.terminal();

    // The sentence is 77 characters with " again.", so it breaks after "START" at 70; the two
    // leading and two trailing line breaks each show as two empty lines.
    main.showPreflightText ("\n\nPreflight stopped. Please select another target folder, or press START again.\n\n");
    std::vector<juce::String> shown;
    for (auto& line : terminal.getLines())
    {
        juce::String text;
        for (auto& run : line)
            text << run.text;
        shown.push_back (text);
    }
    EXPECT_EQ (shown, lines ({ "", "", "Preflight stopped. Please select another target folder, or press START", "again.", "", "" }));

    // Every text replaces the last; any line break counts; an empty text shows nothing.
    main.showPreflightText ("Target folder path:\r\nPath: /a/b.wav\rlast");
    ASSERT_EQ (terminal.getLines().size(), 3u);
    EXPECT_EQ (runsOf (terminal.getLines()[0]), std::vector<juce::String> { "Target folder path:|A" });
    EXPECT_EQ (runsOf (terminal.getLines()[1]), (std::vector<juce::String> { "Path: /a/|T", "b.wav|A" }));
    // An empty String removes every line the previous text showed.
    main.showPreflightText ({});
    EXPECT_TRUE (terminal.getLines().empty());
}

TEST (RichTerminal, EachReportTextShowsAsIfTheViewWereRebuilt)
{
    // A report grows at its end, a row changes in place, it shrinks; other lines may come between
    // two texts. Each time the view must hold exactly what a fresh view shows for that text, and
    // stay scrolled to its bottom.
    MainComponent main, fresh;
    // Both windows get the same size, so their viewports match and their scroll positions can be
    // compared.
    main.setSize (MainComponent::designWidth, MainComponent::designHeight);
    fresh.setSize (MainComponent::designWidth, MainComponent::designHeight);
    auto& terminal = MainComponentTestAccess { main }.terminal();
    auto& reference = MainComponentTestAccess { fresh }.terminal();

    // 6 + 144 + 9 = 159 characters, so replacing a one-line placeholder with it changes how many
    // display lines that report line takes.
    const auto longRow = "Path: " + repeated ("/folder name", 12) + "/take.wav";   // wrapped
    juce::StringArray report { "Target folder path:", "/music", "", "Found 3 audio files in music:", "" };
    const auto textOf = [] (const juce::StringArray& l)
    { return l.joinIntoString ("\n") + "\n"; };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        // Only the step that slips a run-log line between two texts sets this.
        bool logLineBefore = false;
    };
    // The steps run in order on one report. The header fills indices 0 to 4 and the placeholder
    // index 5; the fourth step adds rows numbered 002 to 061 from index 6, so index 7 is row "003
    // b1.wav" before it is replaced. removeRange (10, 1000) drops everything from index 10 on,
    // which leaves the header, the long row and four numbered rows.
    const Step steps[] = {
        { "the header", [] {} },
        { "a placeholder", [&]
          { report.add ("Reading a.wav..."); } },
        { "the placeholder becomes a long row", [&]
          { report.set (report.size() - 1, longRow); } },
        { "many rows at the end", [&]
          { for (int i = 0; i < 60; ++i) report.add (juce::String (i + 2).paddedLeft ('0', 3) + " b" + juce::String (i) + ".wav (mono, size 1MB)"); } },
        { "a row in the middle", [&]
          { report.set (7, "003 changed.wav (stereo, size 2MB)"); } },
        { "the same text again", [] {} },
        { "a shorter text", [&]
          { report.removeRange (10, 1000); } },
        { "a line of the run log came between", [] {}, true },
        { "no text", [&]
          { report.clear(); } },
    };

    for (auto& step : steps)
    {
        // SCOPED_TRACE adds the step's name to every failure inside this loop body.
        SCOPED_TRACE (step.what);
        step.change();
        if (step.logLineBefore)
            MainComponentTestAccess { main }.logLine ("Tamvox trimwell run log");

        // An empty report is sent as an empty String, which clears the view in the last step.
        main.showPreflightText (report.isEmpty() ? juce::String() : textOf (report));
        reference.clear();   // the reference always builds the whole view
        fresh.showPreflightText (report.isEmpty() ? juce::String() : textOf (report));

        // ASSERT stops the step before the loop below could index past the reference's lines.
        ASSERT_EQ (terminal.getLines().size(), reference.getLines().size());
        for (size_t i = 0; i < terminal.getLines().size(); ++i)
            EXPECT_EQ (runsOf (terminal.getLines()[i]), runsOf (reference.getLines()[i])) << "line " << i;
        // Beside the same lines, both views must sit at the same scroll position, the bottom.
        EXPECT_EQ (terminal.getViewport().getViewPositionY(), reference.getViewport().getViewPositionY());
    }
}

TEST (RichTerminal, ALongReportReadsAsATerminal)
{
    MainComponent main;
    finishStartupSplash (main);
    auto& terminal = MainComponentTestAccess { main }.terminal();

    juce::String report = "Target folder path:\n/home/engineer/Projects/Session 2026-12-16 Orchestral overdubs and room tone\n\n"
                          "Found 240 audio files in Session 2026-12-16:\n";
    // 240 numbered rows, "001" to "240"; every third row is a longer stereo row, so some rows
    // wrap.
    for (int i = 1; i <= 240; ++i)
        report << juce::String (i).paddedLeft ('0', 3) << " Strings/Violins " << i << "/take_" << i
               << (i % 3 == 0 ? ".wav (stereo, size 14.2MB, dual mono)\n" : ".wav (mono, size 7.1MB)\n");
    report << "\nPreflight summary:\nFound 2 duplicate files and 1 empty file. They will be skipped.\n"
           << "Output settings: 48 kHz, 24-bit, normalise to -3.0 dBFS, converting every file that does not match these settings.\n";
    main.showPreflightText (report);

    auto& viewport = terminal.getViewport();
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    // One large text leaves the view scrolled to its bottom, with the scroll bar shown.
    EXPECT_EQ (viewport.getViewPositionY(), viewport.getViewedComponent()->getHeight() - viewport.getHeight());

    auto shot = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
    // The snapshot is saved as a build artefact; ASSERT ends the test if it cannot be written.
    ASSERT_TRUE (saveArtefact (shot, "terminal-long-report.png"));

    // The terminal holds text in both colours.
    int accent = 0, text = 0;
    // Only the terminal's rectangle is scanned, leaving out its rightmost 20 pixels, and only
    // pixels whose ARGB equals a palette colour exactly are counted; 500 of each is the minimum.
    for (int y = design::terminal.getY(); y < design::terminal.getBottom(); ++y)
        for (int x = design::terminal.getX(); x < design::terminal.getRight() - 20; ++x)
        {
            auto c = shot.getPixelAt (x, y);
            accent += c.getARGB() == accentColour.getARGB() ? 1 : 0;
            text += c.getARGB() == textColour.getARGB() ? 1 : 0;
        }
    EXPECT_GT (accent, 500);
    EXPECT_GT (text, 500);
}

TEST (RichTerminal, WrappedLinesLookLikeTheRestOfTheirLine)
{
    MainComponent main;
    finishStartupSplash (main);
    MainComponentTestAccess access { main };
    auto& terminal = access.terminal();

    main.showPreflightText (juce::String::fromUTF8 (
        "Found 240 audio files in Session 2026-12-16 Orchestral overdubs and room tone:\n\n"
        "001 Strings/take_01.wav \xe2\x80\x94 Sample rate 22050 Hz cannot be kept with the output settings chosen for this run\n"
        "002 Strings/Violins 1/take 01 close mic left.wav (stereo, size 1.2MB, dual mono, shared folder)\n"
        "003 Strings/take_03.wav (mono, size 7.1MB)\n\n"));

    // Run-log lines arrive one by one and are shown as a report's lines are.
    const juce::String block[] = {
        "Processed: 001 take 01 of the violins close mic left side of the big room.wav -> Dual mono -> Converted to mono",
        "Path: /Session/Strings/Violins 1/take 01 close mic left side of the room.wav",
        "Sample Rate: 48000 | Bit Depth: 24 | Channels: 2 | Duration: 4m07s",
        "Measured correlation: 0.9900 | Median Side/Mid: -50.00 dB | Active chunks: 200 | Ignored silent chunks: 0 | Total chunks: 200",
        "Decision: Dual mono -> Converted to mono",
        "Output (Mono): /Session/twl/Mono Files/Strings/Violins 12/take_00012 Violins section close mic.wav",
        "",
    };
    // Expected starts as a copy of the lines the report left in the view; each log line then
    // appends the display lines wrapStyledTerminalLine gives it on its own, so the log must show
    // each line exactly as a lone report line would show.
    std::vector<TerminalLine> expected (terminal.getLines());
    for (auto& line : block)
    {
        access.logLine (line);
        for (auto& display : wrapStyledTerminalLine (line))
            expected.push_back (display);
    }
    ASSERT_EQ (terminal.getLines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (runsOf (terminal.getLines()[i]), runsOf (expected[i])) << i;

    // The view as the user sees it: every continuation in its line's colours.
    auto shot = main.createComponentSnapshot (design::terminal, true, 1.0f);
    ASSERT_TRUE (saveArtefact (shot, "terminal-wrapped-lines.png"));
}
