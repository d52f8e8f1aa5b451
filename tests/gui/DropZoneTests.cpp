// The drop zone: which folder a drop stands for, its looks (prompts, busy dots), its highlight,
// clicks, and its paint. Drops are driven through JUCE's own drag-and-drop entry points.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "tests/support/TestSupport.h"
#include "tests/gui/support/Artefacts.h"
#include "uikit/Palette.h"
#include "uikit/TamLookAndFeel.h"

#include <gtest/gtest.h>

#include <type_traits>

// The millisecond counter wraps after 49.7 days; the times are kept unsigned and subtracted so.
static_assert (std::is_same_v<decltype (DropZoneComponent::animStartMs), juce::uint32>);
// dotsStartMs is also compared with passed-in times in the busy-dots test, so it must wrap the
// same way as animStartMs.
static_assert (std::is_same_v<decltype (DropZoneComponent::dotsStartMs), juce::uint32>);

namespace
{
// Runs the message loop in 10 ms slices until done() is true or the deadline passes. It returns
// nothing, so callers check their own condition afterwards.
void pumpUntil (std::function<bool()> done, int deadlineMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Builds a one-click event at (10, 10) from the main mouse source, with c as both the event and
// originating component; dragged is the last argument, which the click test uses to tell a drag
// from a click.
juce::MouseEvent mouseEvent (juce::Component& c, bool dragged)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, { 10.0f, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { 10.0f, 10.0f }, now, 1, dragged);
}

// A drop zone whose folder callback records each folder it is handed and whose click callback
// counts calls. folders and clicks are declared before zone, so they exist before the lambdas that
// capture this can run.
struct Zone
{
    TamLookAndFeel lookAndFeel;
    std::vector<juce::File> folders;
    int clicks = 0;
    DropZoneComponent zone { [this] (const juce::File& f)
                             { folders.push_back (f); },
                             [this]
                             { ++clicks; } };

    Zone()
    {
        zone.setLookAndFeel (&lookAndFeel);
        // The design's drop zone size, moved to the origin; the label bounds checked in the prompt
        // test depend on this size.
        zone.setBounds (design::dropZone.withZeroOrigin());
    }
    // Detaches the look and feel while zone still refers to it, before the members are destroyed
    // in reverse order.
    ~Zone() { zone.setLookAndFeel (nullptr); }
};
}   // namespace

//==============================================================================
TEST (DropZone, ADropTakesTheFirstExistingPath)
{
    testsupport::ScratchFolder scratch;
    auto folder = scratch / "Session one";
    // A folder name with spaces and letters outside ASCII, built from UTF-8 bytes, so that drops
    // of such paths are checked without any change to their encoding.
    auto accented = scratch / juce::String::fromUTF8 ("Aufnahmen M\xc3\xbc"
                                                      "ller \xe6\x97\xa5\xe6\x9c\xac");
    auto other = scratch / "other";
    for (auto& f : { folder, accented, other })
        ASSERT_TRUE (f.createDirectory());
    auto take = folder.getChildFile ("take 1.wav");
    auto accentedTake = accented.getChildFile (juce::String::fromUTF8 ("pr\xc3\xa9"
                                                                       "ise.wav"));
    ASSERT_TRUE (take.replaceWithText ("x"));
    ASSERT_TRUE (accentedTake.replaceWithText ("x"));
    // Never created, so both gone and the file inside it stand for paths that no longer exist.
    const auto gone = scratch / "gone";
    const auto goneFile = gone.getChildFile ("take.wav");

    struct Case
    {
        const char* what;
        juce::StringArray paths;
        juce::File expected;   // empty: nothing happens
    };
    // Each row gives the dropped paths and the one folder expected. For example, { gone, take,
    // other } skips the missing gone and yields take's parent, folder, before other is reached.
    const Case cases[] = {
        { "a folder", { folder.getFullPathName() }, folder },
        { "a file stands for its folder", { take.getFullPathName() }, folder },
        { "spaces and other letters", { accentedTake.getFullPathName() }, accented },
        { "a folder with other letters", { accented.getFullPathName() }, accented },
        { "the first existing decides", { gone.getFullPathName(), take.getFullPathName(), other.getFullPathName() }, folder },
        { "a file before a folder", { take.getFullPathName(), other.getFullPathName() }, folder },
        { "a path that no longer exists", { gone.getFullPathName() }, {} },
        { "a file in a vanished folder", { goneFile.getFullPathName() }, {} },
        { "a relative path", { "Session one" }, {} },
        { "nothing", {}, {} },
    };

    for (auto& c : cases)
    {
        Zone z;
        // Whether the zone accepts the drag must agree with whether a drop delivers a folder. The
        // relative "Session one" is refused even though scratch holds that folder.
        EXPECT_EQ (z.zone.isInterestedInFileDrag (c.paths), c.expected != juce::File()) << c.what;
        // Entering first sets the hover state, so the check below proves that the drop clears it.
        z.zone.fileDragEnter (c.paths, 5, 5);
        z.zone.filesDropped (c.paths, 5, 5);
        if (c.expected == juce::File())
            EXPECT_TRUE (z.folders.empty()) << c.what;
        else
            EXPECT_EQ (z.folders, std::vector<juce::File> { c.expected }) << c.what;
        EXPECT_FALSE (z.zone.dragHover) << c.what;
        // A drop never counts as a click, whichever way it ends.
        EXPECT_EQ (z.clicks, 0) << c.what;
    }
}

TEST (DropZone, ShowsItsPromptsAndCountsBusyDots)
{
    Zone z;
    auto& zone = z.zone;
    // Modes as this test shows them: 0 for the initial prompt, 1 for the ready prompt and 2 while
    // busy.
    EXPECT_EQ (zone.topLine.mode, 0);
    EXPECT_EQ (zone.hintLabel.getText(), "(or click to select your folder)");
    EXPECT_EQ (zone.topLine.getBounds(), juce::Rectangle<int> (12, 34, 312, 60));
    EXPECT_EQ (zone.hintLabel.getBounds(), juce::Rectangle<int> (12, 52, 312, 58));
    EXPECT_EQ (zone.hintLabel.findColour (juce::Label::textColourId), Tamvox::ui::accentColour);

    // setBusy shows the message with one dot and empties the hint line.
    zone.setBusy ("Preflight in progress");
    EXPECT_EQ (zone.topLine.mode, 2);
    EXPECT_EQ (zone.topLine.text, "Preflight in progress.");
    EXPECT_EQ (zone.hintLabel.getText(), "");

    // One dot more every second, back to one after three; the time is passed in, so a slow
    // machine's late ticks change nothing here.
    for (auto expected : { "Preflight in progress..", "Preflight in progress...", "Preflight in progress." })
    {
        // advance takes an absolute time. 999 ms after dotsStartMs is one short and 1000 adds the
        // dot. Because each round reads dotsStartMs again, it must move forward by a second per
        // dot; the text goes ".." then "..." then back to ".".
        zone.advance (zone.dotsStartMs + 999);
        EXPECT_NE (zone.topLine.text, expected) << "a dot before its second";
        zone.advance (zone.dotsStartMs + 1000);
        EXPECT_EQ (zone.topLine.text, expected);
    }

    // The ready prompt also ends the busy state that setBusy started.
    zone.setDropZoneReadyPrompt();
    EXPECT_FALSE (zone.busy);
    EXPECT_EQ (zone.topLine.mode, 1);
    EXPECT_EQ (zone.hintLabel.getText(), "(or select a new target folder)");

    zone.setBusy ("Processing your target files");
    EXPECT_EQ (zone.topLine.text, "Processing your target files.");
    zone.setDropZoneInitialPrompt();
    EXPECT_EQ (zone.topLine.mode, 0);
    EXPECT_EQ (zone.hintLabel.getText(), "(or click to select your folder)");
}

TEST (DropZone, HighlightFollowsMouseAndDrag)
{
    Zone z;
    auto& zone = z.zone;
    // An existing absolute folder, so the zone takes the drag as usable.
    juce::StringArray usable { juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() };

    // Waits, for up to 30 s, until the highlight animation ends. The exact comparisons that follow
    // need it to land on 1.0 or 0.0.
    auto settle = [&]
    { pumpUntil ([&]
                 { return ! zone.animating; },
                 30000); };

    zone.mouseEnter (mouseEvent (zone, false));
    settle();
    EXPECT_EQ (zone.highlight, 1.0f);

    // A drag that leaves while the mouse stays keeps the highlight, and the other way round.
    zone.fileDragEnter (usable, 5, 5);
    // The mouse is still inside, so the highlight stays on after the drag leaves.
    zone.fileDragExit (usable);
    settle();
    EXPECT_EQ (zone.highlight, 1.0f);

    zone.fileDragEnter (usable, 5, 5);
    zone.mouseExit (mouseEvent (zone, false));
    settle();
    EXPECT_EQ (zone.highlight, 1.0f);

    zone.fileDragExit (usable);
    settle();
    // Only when neither the mouse nor a drag is over the zone does the highlight fade to zero.
    EXPECT_EQ (zone.highlight, 0.0f);
}

TEST (DropZone, AClickWithoutDragAsksForAFolder)
{
    Zone z;
    // A mouse-up after a drag does not ask for a folder; only the undragged one counts.
    z.zone.mouseUp (mouseEvent (z.zone, true));
    EXPECT_EQ (z.clicks, 0);
    z.zone.mouseUp (mouseEvent (z.zone, false));
    EXPECT_EQ (z.clicks, 1);

    // Without callbacks nothing happens.
    DropZoneComponent bare;
    // A default-built zone has no callbacks; a click and a drop must pass without calling any.
    bare.mouseUp (mouseEvent (bare, false));
    bare.filesDropped ({ juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() }, 1, 1);
}

TEST (DropZone, PaintsPanelHighlightAndText)
{
    Zone z;
    auto& zone = z.zone;

    auto snapshot = [&] (const char* name)
    {
        // Taken at scale 1 with the child labels, so the prompt text appears in the pixels; each
        // picture is also kept as an artefact.
        auto image = zone.createComponentSnapshot (zone.getLocalBounds(), true, 1.0f);
        testsupport::saveArtefact (image, juce::String ("dropzone-") + name + ".png");
        return image;
    };
    // Counts pixels brighter than 0.95 in the area. More than 200 in rows 50 to 79 means the white
    // prompt text was drawn there.
    auto whiteIn = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.95f ? 1 : 0;
        return n;
    };

    auto initial = snapshot ("initial");
    // The outline at (1, 72) with alpha masked off, and inside it at (30, 20) an opaque black fill
    // while unlit.
    EXPECT_EQ (initial.getPixelAt (1, 72).getARGB() & 0xffffff, 0x4c4c4cu);
    EXPECT_EQ (initial.getPixelAt (30, 20).getARGB(), 0xff000000u);
    EXPECT_GT (whiteIn (initial, { 12, 50, 312, 30 }), 200);

    zone.setDropZoneReadyPrompt();
    auto ready = snapshot ("ready");
    EXPECT_GT (whiteIn (ready, { 12, 50, 312, 30 }), 200);

    zone.setBusy ("Preflight in progress");
    snapshot ("busy");

    // Set directly rather than by the mouse, so no animation has to run before the snapshot.
    zone.highlight = 1.0f;
    auto lit = snapshot ("highlight");
    // Black under white at 0.3: a grey of about 77.
    auto fill = lit.getPixelAt (30, 20);
    // A tolerance of 3 allows for rounding of the blend.
    EXPECT_NEAR (fill.getRed(), 77, 3);
}
