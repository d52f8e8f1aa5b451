// The scaled content surface: the fit test and the scale choice as arithmetic, the scale file,
// and the commit, give-up and shrink rules driven through a stand-in window that resizes itself
// to its content (and, where a test says so, clamps its size as a platform might). Then the
// interface-size button and its menu.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/TestSupport.h"
#include "uikit/DisplayWorkArea.h"
#include "uikit/RescaleAppContent.h"
#include "uikit/RescaleRules.h"
#include "uikit/SettingsLocation.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tamRescale;

namespace
{
// The design canvas size at 100 %. Each expected window size below is a percentage of it: 75 %
// gives 846 x 630, and 150 % gives 1692 x 1260.
constexpr int W = 1128, H = 840;

// Runs the message loop in 10 ms slices until the condition holds or the deadline passes. It
// returns the condition's final value, so a success on the last slice still counts.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

// Pumps for a fixed time by waiting on a condition that never holds. The result is ignored.
void pumpFor (int ms)
{
    pumpUntil ([]
               { return false; },
               ms);
}

// A bare component standing for the design canvas. Only its size matters to the surface.
std::unique_ptr<juce::Component> designCanvas (int width = W, int height = H)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (width, height);
    return c;
}

/** A top-level window that, like the main window, takes its content's size; a platform limit
    clamps that size, and the content is then put back to the window's size.
*/
struct StandInWindow : public juce::Component
{
    // The default limit is too large ever to clamp. follow runs before addToDesktop, so the
    // window's first size on screen is already the content's.
    explicit StandInWindow (juce::Point<int> limit = { 100000, 100000 }, std::unique_ptr<juce::Component> canvas = designCanvas())
        : maxSize (limit)
    {
        content = std::make_unique<AppContent> (std::move (canvas), "trimwell", juce::Font (18.0f));
        addAndMakeVisible (*content);
        follow();
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }

    // Releases the content while the window is still whole. Any later call to resized then finds
    // content null and skips it.
    ~StandInWindow() override
    {
        content.reset();
    }

    // The window follows only its content's own size changes, such as those a new scale makes.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child == content.get())
            follow();
    }

    // Keeps the content at the window's full size. content is null after the destructor has reset
    // it.
    void resized() override
    {
        if (content != nullptr)
            content->setBounds (getLocalBounds());
    }

    // Takes the content's size within the limit, then forces the content back to the window's
    // size. With the limit { W, H }, a 1692 x 1260 content is pulled back to 1128 x 840, which is
    // how a platform clamp looks to the surface. The nested call this sets off through
    // childBoundsChanged finds the sizes already equal.
    void follow()
    {
        setSize (juce::jmin (content->getWidth(), maxSize.x), juce::jmin (content->getHeight(), maxSize.y));
        content->setBounds (getLocalBounds());
    }

    Surface& surface() { return content->getSurface(); }

    juce::Point<int> maxSize;
    std::unique_ptr<AppContent> content;
};

/** A work area of this size for every display, for as long as the object lives. */
struct WorkArea
{
    // Replaces the work-area source with one that reports width x height at each display's
    // top-left corner. The destructor hands the source an empty function again.
    WorkArea (int width, int height)
    {
        setWorkAreaSource ([width, height] (const juce::Displays::Display& d)
                           { return juce::Rectangle<int> (d.totalArea.getX(), d.totalArea.getY(), width, height); });
    }
    ~WorkArea() { setWorkAreaSource ({}); }
};

/** Every test gets an empty settings folder of its own. */
struct Rescale : public ::testing::Test
{
    // Points XDG_CONFIG_HOME at this test's scratch folder, so the scale file is read and written
    // there. Any old value is kept so it can be put back.
    void SetUp() override
    {
        if (auto* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;
        setenv ("XDG_CONFIG_HOME", config.path().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // An old value that was unset and one that was empty are both put back as unset.
        if (previous.isEmpty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    }

    juce::File scaleFile() const { return Tamvox::ui::settingsFileNamed ("Rescale-trimwell"); }

    // Writes the properties XML by hand, so any text, including malformed numbers, can stand as
    // the stored percent.
    void saveScale (const juce::String& value)
    {
        ASSERT_TRUE (scaleFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (scaleFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                  "  <VALUE name=\"percent\" val=\""
                                                  + value + "\"/>\n</PROPERTIES>\n"));
    }

    /** The "percent" in the scale file, or "" when there is none. */
    juce::String savedScale() const
    {
        // A missing file, unparsable text or a folder at the path all fail to parse, and the
        // method then returns an empty string.
        if (auto xml = juce::parseXML (scaleFile()))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                if (e->getStringAttribute ("name") == "percent")
                    return e->getStringAttribute ("val");
        return {};
    }

    testsupport::ScratchFolder config;
    juce::String previous;
};
}   // namespace

//==============================================================================
TEST (RescaleRules, FitTestAgainstWorkAreas)
{
    struct Case
    {
        int width, height, chromeHeight;
        std::vector<int> fitting;
    };
    // Each row is a work area, a chrome height the window adds, and the scales expected to fit.
    // The 1159 and 939 rows are one pixel short, on one axis each, of the 1160 x 940 that 100
    // needs with a 28-pixel bar.
    const Case cases[] = {
        { 1440, 875, 0, { 75 } },              // 100 needs 1160 x 912
        { 1920, 1055, 0, { 75, 100 } },        // 150 needs 1724 x 1332
        { 2560, 1415, 0, { 75, 100, 150 } },   // 200 needs 2288 x 1752
        { 1920, 1080, 28, { 75, 100 } },       // the in-window menu bar counts
        { 2560, 1440, 28, { 75, 100, 150 } },
        { 1160, 940, 28, { 75, 100 } },   // exactly enough for 100
        { 1159, 940, 28, { 75 } },
        { 1160, 939, 28, { 75 } },
        { 10, 10, 0, {} },
    };

    for (auto& c : cases)
    {
        std::vector<int> fitting;
        for (auto p : allowedScales)
            if (fitsWorkArea ({ 0, 0, c.width, c.height }, { 0, c.chromeHeight }, W, H, 1.0, p))
                fitting.push_back (p);
        EXPECT_EQ (fitting, c.fitting) << c.width << " x " << c.height << " + " << c.chromeHeight;
    }

    // Two screen pixels per content pixel need twice the room.
    EXPECT_TRUE (fitsWorkArea ({ 0, 0, 2560, 1415 }, {}, W, H, 1.0, 150));
    // At a desktop scale of 2.0 the 150 % window needs twice its pixel size, which 2560 x 1415
    // cannot hold.
    EXPECT_FALSE (fitsWorkArea ({ 0, 0, 2560, 1415 }, {}, W, H, 2.0, 150));
}

TEST (RescaleRules, ScaleToRequestAndMatchingSizes)
{
    // A fit test that passes every scale up to largest, standing for a display on which exactly
    // those scales fit.
    auto upTo = [] (int largest)
    { return [largest] (int p)
      { return p <= largest; }; };
    auto none = [] (int)
    { return false; };

    struct Case
    {
        int request, largestFitting, expected;
    };
    // Each row is a request, the largest fitting scale and the result. A request is lowered to the
    // largest scale that fits. A value outside the scale list, such as 120 or 0, is treated as 100
    // first, so 120 on a display that holds only 75 ends at 75.
    const Case cases[] = {
        { 150, 200, 150 },
        { 200, 200, 200 },
        { 200, 150, 150 },
        { 200, 75, 75 },
        { 150, 100, 100 },
        { 100, 200, 100 },
        { 75, 200, 75 },
        { 120, 200, 100 },
        { 120, 75, 75 },
        { 0, 200, 100 },
    };
    for (auto& c : cases)
        EXPECT_EQ (scaleToRequest (c.request, upTo (c.largestFitting)), c.expected) << c.request << " on " << c.largestFitting;

    // Never below 75, even when nothing fits.
    EXPECT_EQ (scaleToRequest (150, none), 75);
    EXPECT_EQ (scaleToRequest (120, none), 75);

    // matchingSize is the canvas scaled by the percent: 1128 * 150 / 100 = 1692, and 840 * 150 /
    // 100 = 1260.
    EXPECT_EQ (matchingSize (75, W, H), juce::Point<int> (846, 630));
    EXPECT_EQ (matchingSize (150, W, H), juce::Point<int> (1692, 1260));
    EXPECT_EQ (matchingSize (200, W, H), juce::Point<int> (2256, 1680));
    EXPECT_EQ (percentForSize (846, 630, W, H), 75);
    EXPECT_EQ (percentForSize (2256, 1680, W, H), 200);
    // A size that matches no scale gives 0. Here 841 is one pixel off the 100 % height.
    EXPECT_EQ (percentForSize (1128, 841, W, H), 0);
    // Integer division truncates: 75 % of 1001 x 999 is 750 x 749.
    EXPECT_EQ (percentForSize (750, 749, 1001, 999), 75);
}

TEST_F (Rescale, ScaleFileValues)
{
    struct Case
    {
        const char* stored;
        int expected;
    };
    // Only the exact text of a listed scale is taken. Signs, trailing text, decimals, an empty
    // value and unlisted numbers all fall back to 100.
    const Case cases[] = {
        { "75", 75 },
        { "100", 100 },
        { "150", 150 },
        { "200", 200 },
        { "120", 100 },
        { "0", 100 },
        { "-75", 100 },
        { "abc", 100 },
        { "150abc", 100 },
        { "", 100 },
        { "75.0", 100 },
    };
    for (auto& c : cases)
    {
        saveScale (c.stored);
        // A surface with no window already reports the stored scale straight after it is built.
        Surface surface (designCanvas(), "trimwell", juce::Font (18.0f), nullptr);
        EXPECT_EQ (surface.getCurrentScale(), c.expected) << "stored \"" << c.stored << "\"";
    }

    // No file, a foreign file, and a folder where the file should be.
    scaleFile().deleteFile();
    EXPECT_EQ (Surface (designCanvas(), "trimwell", juce::Font (18.0f), nullptr).getCurrentScale(), 100);
    ASSERT_TRUE (scaleFile().replaceWithText ("not xml at all"));
    EXPECT_EQ (Surface (designCanvas(), "trimwell", juce::Font (18.0f), nullptr).getCurrentScale(), 100);
    scaleFile().deleteFile();
    ASSERT_TRUE (scaleFile().createDirectory());
    EXPECT_EQ (Surface (designCanvas(), "trimwell", juce::Font (18.0f), nullptr).getCurrentScale(), 100);

    Surface surface (designCanvas(), "trimwell", juce::Font (18.0f), nullptr);
    // The file sits in a subfolder of the XDG_CONFIG_HOME set in SetUp, with a .settings suffix.
    EXPECT_EQ (surface.settingsFile().getFullPathName(),
               config.path().getChildFile ("Tamvox/Rescale-trimwell.settings").getFullPathName());
}

TEST_F (Rescale, PickedScaleIsSavedOnlyOnceTheWindowHoldsIt)
{
    // By the fit-test rows above, 2560 x 1415 holds 75, 100 and 150.
    WorkArea room (2560, 1415);
    StandInWindow window;
    // The first scale counts as reached only once the window holds it, so each test waits on
    // getLastScale before going on.
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.surface().getLastScale() == 100; },
                            30000));
    EXPECT_EQ (window.getBounds().getWidth(), W);

    // The true argument asks for the scale to be saved. The file appears only once the scale is
    // committed, as the next checks show.
    window.surface().setScale (150, true);

    // The window takes the size at once, but the scale counts as reached only on the second
    // timer tick that sees it.
    EXPECT_EQ (window.getWidth(), 1692);
    EXPECT_EQ (window.getHeight(), 1260);
    EXPECT_EQ (window.surface().getPendingScale(), 150);
    EXPECT_FALSE (scaleFile().exists());

    ASSERT_TRUE (pumpUntil ([&]
                            { return window.surface().getPendingScale() == 0; },
                            30000));
    EXPECT_EQ (window.surface().getCurrentScale(), 150);
    EXPECT_EQ (window.surface().getLastScale(), 150);
    EXPECT_EQ (savedScale(), "150");

    // The content is scaled, not laid out again.
    auto* canvas = window.surface().getContent();
    // The canvas keeps its design width of 1128 and is drawn through a 1.5 scale transform instead
    // of being laid out at 1692.
    EXPECT_EQ (canvas->getWidth(), W);
    EXPECT_EQ (canvas->getTransform(), juce::AffineTransform::scale (1.5f));
    // The button is placed in design units: 36 from the canvas's right edge and 34 from its
    // bottom, 28 pixels square.
    EXPECT_EQ (window.surface().getButton().getBounds(), juce::Rectangle<int> (1092, 806, 28, 28));

    // Asking again for the scale in use changes nothing.
    window.surface().setScale (150, true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.surface().getPendingScale() == 0; },
                            30000));
    EXPECT_EQ (window.getWidth(), 1692);
    EXPECT_EQ (savedScale(), "150");
}

TEST_F (Rescale, RequestTheWindowCannotReachSnapsBackWithoutSaving)
{
    WorkArea room (2560, 1415);
    // The limit equals the 100 % size, so the window can never reach the 150 % it is asked for.
    StandInWindow window ({ W, H });
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.surface().getLastScale() == 100; },
                            30000));

    // The start time is taken just before the request, so the give-up time below is measured from
    // the request itself.
    auto start = juce::Time::getMillisecondCounter();
    window.surface().setScale (150, true);
    EXPECT_EQ (window.getWidth(), W);

    // Still pending just before the time-out (checked only when the machine has not stalled
    // past it meanwhile: then the give-up below is all there is to see) ...
    pumpFor (1200);
    if (juce::Time::getMillisecondCounter() - start < 1500u)
    {
        EXPECT_EQ (window.surface().getPendingScale(), 150);
    }

    // ... then given up, back at the size the window has.
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.surface().getPendingScale() == 0; },
                            30000));
    // The give-up comes no sooner than 1.5 s after the request. The surface then settles on the
    // size the window actually has, not on the size it asked for.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 1500u);
    EXPECT_EQ (window.surface().getLastScale(), 100);
    EXPECT_EQ (window.surface().getCurrentScale(), 100);
    EXPECT_EQ (window.getWidth(), W);
    EXPECT_EQ (window.getHeight(), H);
    EXPECT_FALSE (scaleFile().exists());
}

TEST_F (Rescale, SavedScaleThatNoLongerFitsShrinksWithoutSaving)
{
    // The stored 150 is asked for while the window is being built, before it is on screen; 1920 x
    // 1055 then holds only 75 and 100.
    saveScale ("150");
    WorkArea onlyUpTo100 (1920, 1055);
    StandInWindow window;

    // Not yet on screen when the content asked: the saved scale itself was asked for.
    EXPECT_EQ (window.getWidth(), 1692);
    EXPECT_EQ (window.getHeight(), 1260);

    ASSERT_TRUE (pumpUntil ([&]
                            { return window.getWidth() == W && window.surface().getPendingScale() == 0; },
                            30000));
    EXPECT_EQ (window.getHeight(), H);
    EXPECT_EQ (window.surface().getLastScale(), 100);
    // The file still holds 150: a shrink the display forces is not saved.
    EXPECT_EQ (savedScale(), "150");
}

TEST_F (Rescale, FirstSizeClampedByThePlatformIsAskedForAgainOnceTheFitTestApplies)
{
    // A saved 200 on a display where only 75 and 100 fit; the platform clamps the first size to
    // something that matches no scale.
    saveScale ("200");
    WorkArea onlyUpTo100 (1920, 1055);
    // The clamp of 1300 x 1000 matches no scale, so percentForSize gives 0 for it.
    StandInWindow window ({ 1300, 1000 });
    EXPECT_EQ (window.getWidth(), 1300);

    // Once the window is on screen the surface must ask again and settle at 100, the largest scale
    // that fits.
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.getWidth() == W && window.surface().getPendingScale() == 0; },
                            30000))
        << "window stays at " << window.getWidth() << " x " << window.getHeight();
    EXPECT_EQ (window.getHeight(), H);
    EXPECT_EQ (window.surface().getLastScale(), 100);
    EXPECT_EQ (savedScale(), "200");
}

TEST_F (Rescale, ScaleFileThatCannotBeWrittenIsSkipped)
{
    WorkArea room (2560, 1415);

    // A folder where the file should be stays as it is.
    ASSERT_TRUE (scaleFile().createDirectory());
    ASSERT_TRUE (scaleFile().getChildFile ("keep").replaceWithText ("x"));
    {
        StandInWindow window;
        ASSERT_TRUE (pumpUntil ([&]
                                { return window.surface().getLastScale() == 100; },
                                30000));
        window.surface().setScale (75, true);
        ASSERT_TRUE (pumpUntil ([&]
                                { return window.surface().getPendingScale() == 0; },
                                30000));
        EXPECT_EQ (window.surface().getCurrentScale(), 75);
    }
    EXPECT_TRUE (scaleFile().isDirectory());
    EXPECT_TRUE (scaleFile().getChildFile ("keep").existsAsFile());

    // A file where the folder should be.
    ASSERT_TRUE (config.path().getChildFile ("Tamvox").deleteRecursively());
    // A plain file where the settings folder should be, so the folder cannot be created. The file
    // must keep its text.
    ASSERT_TRUE (config.path().getChildFile ("Tamvox").replaceWithText ("in the way"));
    {
        StandInWindow window;
        ASSERT_TRUE (pumpUntil ([&]
                                { return window.surface().getLastScale() == 100; },
                                30000));
        window.surface().setScale (75, true);
        ASSERT_TRUE (pumpUntil ([&]
                                { return window.surface().getPendingScale() == 0; },
                                30000));
        // 846 is the 75 % width, so the scale was applied even though nothing could be saved.
        EXPECT_EQ (window.getWidth(), 846);
    }
    EXPECT_EQ (config.path().getChildFile ("Tamvox").loadFileAsString(), "in the way");
}

TEST_F (Rescale, ContentThatChangesItsSizeAsksAgainAtTheNewDesignSize)
{
    WorkArea room (2560, 1415);
    StandInWindow window;
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.surface().getLastScale() == 100; },
                            30000));
    // false applies the scale without saving it, which the last check in this test relies on.
    window.surface().setScale (75, false);
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.surface().getPendingScale() == 0; },
                            30000));

    // A new design size of 1000 x 800 at 75 % makes the window 750 x 600 at once, with no new
    // request from the test.
    window.surface().getContent()->setSize (1000, 800);
    EXPECT_EQ (window.getWidth(), 750);
    EXPECT_EQ (window.getHeight(), 600);
    // The button keeps the same 36 and 34 offsets, now from the 1000 x 800 canvas.
    EXPECT_EQ (window.surface().getButton().getBounds(), juce::Rectangle<int> (964, 766, 28, 28));
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.surface().getPendingScale() == 0; },
                            30000));
    EXPECT_EQ (window.surface().getLastScale(), 75);
    EXPECT_FALSE (scaleFile().exists());
}

//==============================================================================
TEST_F (Rescale, LockHidesTheButtonAndUnlockFadesItIn)
{
    WorkArea room (2560, 1415);
    StandInWindow window;
    auto& surface = window.surface();
    auto& button = surface.getButton();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getLastScale() == 100; },
                            30000));

    // Locking hides and disables the button at once, setting its alpha to 0 with no fade.
    surface.setLocked (true);
    EXPECT_FALSE (button.isVisible());
    EXPECT_FALSE (button.isEnabled());
    EXPECT_EQ (button.getAlpha(), 0.0f);

    // The button's action does nothing while locked.
    surface.showMenu();
    EXPECT_EQ (surface.getMenuState(), 0);
    EXPECT_EQ (surface.getMenuBox(), nullptr);

    surface.setLocked (false);
    EXPECT_TRUE (button.isVisible());
    EXPECT_TRUE (button.isEnabled());
    // Unlocking shows the button straight away but brings its alpha up over at least 240 ms.
    EXPECT_TRUE (button.isFadingIn());
    auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! button.isFadingIn(); },
                            30000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 240u);
    EXPECT_EQ (button.getAlpha(), 1.0f);

    // Setting the same value again changes nothing.
    surface.setLocked (false);
    // A second unlock starts no new fade.
    EXPECT_FALSE (button.isFadingIn());
}

TEST_F (Rescale, MenuOffersTheScalesThatFitAndTicksTheOneInUse)
{
    WorkArea room (2560, 1415);
    StandInWindow window;
    auto& surface = window.surface();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getLastScale() == 100; },
                            30000));

    // The menu states, as these tests observe them, are 0 for closed, 1 for opening, 2 for fully
    // shown and 3 for fading out. The click takes effect through the message loop, hence the wait.
    surface.getButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getMenuState() != 0; },
                            30000));
    auto* box = surface.getMenuBox();
    auto* menu = surface.getMenu();
    ASSERT_NE (box, nullptr);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (surface.getMenuState(), 1);
    EXPECT_TRUE (surface.getButton().isMenuOpen());
    EXPECT_TRUE (box->isCurrentlyModal());
    // The box is a child of the canvas, so it is scaled with the canvas and placed in design
    // units.
    EXPECT_EQ (box->getParentComponent(), surface.getContent());

    // The three rows are the scales that fit 2560 x 1415. Rows are 80 x 32 and start 4 below the
    // menu's top, so the menu is 4 + 3 * 32 + 4 = 104 high.
    ASSERT_EQ (menu->getRows().size(), 3u);
    const char* texts[] = { "75%", "100%", "150%" };
    for (size_t i = 0; i < 3; ++i)
    {
        auto& row = *menu->getRows()[i];
        EXPECT_EQ (row.getButtonText(), texts[i]);
        EXPECT_EQ (row.isTicked(), i == 1) << texts[i];
        EXPECT_TRUE (row.isEnabled());
        EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, (int) i * 32 + 4, 80, 32));
    }

    // 80 x 104 with its top-left at (1008, 688) on the canvas.
    EXPECT_EQ (menu->getWidth(), 80);
    EXPECT_EQ (menu->getHeight(), 104);
    EXPECT_EQ (surface.getContent()->getLocalPoint (menu, juce::Point<int>()), juce::Point<int> (1008, 688));
    // The box shares the menu's top-left corner and width but is 40 taller, 144 against 104.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (1008, 688, 80, 144));

    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getMenuState() == 2; },
                            30000));
    EXPECT_EQ (box->getAlpha(), 1.0f);

    // Clicking the button again closes it.
    surface.getButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getMenuState() == 3; },
                            30000));
    EXPECT_FALSE (surface.getButton().isMenuOpen());
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getMenuState() == 0; },
                            30000));
    EXPECT_EQ (surface.getMenuBox(), nullptr);
}

TEST_F (Rescale, EscapeAndClickOutsideFadeTheMenuOut)
{
    WorkArea room (2560, 1415);
    StandInWindow window;
    auto& surface = window.surface();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getLastScale() == 100; },
                            30000));

    // way 0 closes the menu with Escape, and way 1 with a click outside the modal box.
    for (int way = 0; way < 2; ++way)
    {
        surface.showMenu();
        ASSERT_TRUE (pumpUntil ([&]
                                { return surface.getMenuState() == 2; },
                                30000));
        auto* box = surface.getMenuBox();

        auto start = juce::Time::getMillisecondCounter();
        if (way == 0)
            EXPECT_TRUE (box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            box->inputAttemptWhenModal();
        EXPECT_EQ (surface.getMenuState(), 3);
        bool self = true, children = true;
        // While fading out, the box stops taking clicks for itself and for its children, so it no
        // longer blocks the window under it.
        box->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << way;

        // The rest of the window takes clicks again at once, while the menu still fades.
        ASSERT_TRUE (pumpUntil ([&]
                                { return juce::Component::getCurrentlyModalComponent() == nullptr; },
                                30000));
        EXPECT_EQ (surface.getMenuState(), 3);

        ASSERT_TRUE (pumpUntil ([&]
                                { return surface.getMenuState() == 0; },
                                30000));
        // The fade-out takes at least 240 ms from the close.
        EXPECT_GE (juce::Time::getMillisecondCounter() - start, 240u);
        EXPECT_EQ (surface.getMenuBox(), nullptr);
    }

    // Any other key is left to others.
    surface.showMenu();
    ASSERT_NE (surface.getMenuBox(), nullptr);
    // Returning false for any key other than Escape lets other components handle it.
    EXPECT_FALSE (surface.getMenuBox()->keyPressed (juce::KeyPress ('a')));
    surface.closeMenuNow();
}

TEST_F (Rescale, ReopeningWhileFadingOutReusesTheMenu)
{
    WorkArea room (2560, 1415);
    StandInWindow window;
    auto& surface = window.surface();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getLastScale() == 100; },
                            30000));

    surface.showMenu();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getMenuState() == 2; },
                            30000));
    auto* box = surface.getMenuBox();
    surface.closeMenu();
    // Waiting for an alpha below 0.8, and then checking it is still above 0, catches the box
    // partway through its fade-out.
    ASSERT_TRUE (pumpUntil ([&]
                            { return box->getAlpha() < 0.8f; },
                            30000));
    auto alphaThen = box->getAlpha();
    ASSERT_GT (alphaThen, 0.0f);

    surface.showMenu();
    EXPECT_EQ (surface.getMenuBox(), box);
    EXPECT_EQ (surface.getMenuState(), 1);
    // Reopening keeps the same box and resumes from its current alpha rather than from zero, then
    // fades up to 1.
    EXPECT_NEAR (box->getAlpha(), alphaThen, 0.02f);
    EXPECT_TRUE (box->isCurrentlyModal());
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getMenuState() == 2; },
                            30000));
    EXPECT_EQ (box->getAlpha(), 1.0f);
    surface.closeMenuNow();
}

TEST_F (Rescale, PickingARowAppliesAndSavesTheScale)
{
    WorkArea room (2560, 1415);
    StandInWindow window;
    auto& surface = window.surface();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getLastScale() == 100; },
                            30000));

    surface.showMenu();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getMenuState() == 2; },
                            30000));
    // The first row is 75 %, so the window should shrink to 846 x 630.
    surface.getMenu()->getRows().front()->triggerClick();

    ASSERT_TRUE (pumpUntil ([&]
                            { return window.getWidth() == 846; },
                            30000));
    EXPECT_EQ (window.getHeight(), 630);
    // Picking a row resizes the window and starts the menu's fade-out in the same step.
    EXPECT_EQ (surface.getMenuState(), 3);
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getPendingScale() == 0 && surface.getMenuState() == 0; },
                            30000));
    EXPECT_EQ (savedScale(), "75");

    // While a scale change is pending, the button does nothing.
    surface.setScale (100, true);
    // While the request for 100 is pending, showMenu leaves the menu closed.
    surface.showMenu();
    EXPECT_EQ (surface.getMenuState(), 0);
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getPendingScale() == 0; },
                            30000));
    EXPECT_EQ (savedScale(), "100");
}

TEST_F (Rescale, OnlyScalesThatFitAreOfferedAndEvenSeventyFiveIsShownWhenNothingFits)
{
    StandInWindow window;
    auto& surface = window.surface();
    {
        // The window is built before this work area takes effect. Because 1440 x 875 holds only
        // 75, the surface shrinks to 75 on its own.
        WorkArea small (1440, 875);
        ASSERT_TRUE (pumpUntil ([&]
                                { return surface.getLastScale() == 75; },
                                30000));
        EXPECT_EQ (window.getWidth(), 846);

        surface.showMenu();
        ASSERT_NE (surface.getMenu(), nullptr);
        ASSERT_EQ (surface.getMenu()->getRows().size(), 1u);
        EXPECT_TRUE (surface.getMenu()->getRows()[0]->isEnabled());
        EXPECT_TRUE (surface.getMenu()->getRows()[0]->isTicked());
        surface.closeMenuNow();
    }
    {
        // 600 x 400 fits no scale, yet 75 is still listed, disabled.
        WorkArea tiny (600, 400);
        surface.showMenu();
        ASSERT_NE (surface.getMenu(), nullptr);
        ASSERT_EQ (surface.getMenu()->getRows().size(), 1u);
        EXPECT_EQ (surface.getMenu()->getRows()[0]->getButtonText(), "75%");
        EXPECT_FALSE (surface.getMenu()->getRows()[0]->isEnabled());
        surface.closeMenuNow();
    }
}

TEST_F (Rescale, ReleaseOfAPressThatStartedElsewhereDoesNotClick)
{
    WorkArea room (2560, 1415);
    StandInWindow window;
    auto& surface = window.surface();
    auto& button = surface.getButton();
    ASSERT_TRUE (pumpUntil ([&]
                            { return surface.getLastScale() == 100; },
                            30000));

    int clicks = 0;
    button.onClick = [&]
    { ++clicks; };

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds mouse events at the button's centre, (14, 14), aimed at the button itself, so its
    // handlers can be called directly without a real pointer.
    auto at = [&] (juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, { 14.0f, 14.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button,
                                 juce::Time::getCurrentTime(), { 14.0f, 14.0f }, juce::Time::getCurrentTime(), 1, false);
    };

    // A release with no press on the button before it must not count as a click.
    button.mouseUp (at ({}));
    EXPECT_EQ (clicks, 0);

    button.mouseDown (at (juce::ModifierKeys::leftButtonModifier));
    button.mouseUp (at ({}));
    EXPECT_EQ (clicks, 1);
}

TEST (RescaleButton, IconFitsTheButtonLessItsMargin)
{
    ResizeButton button;
    auto t = button.iconTransform (28.0f, 28.0f);
    // The icon spans 4..20 in its 24 x 24 box; with half the stroke on each side 17.75 units
    // are fitted into 16 pixels, centred on the button.
    const float s = 16.0f / 17.75f;
    // Point (4, 4) lies 8 icon units left and up of the icon centre (12, 12). It should land 8 * s
    // pixels from the button centre (14, 14).
    auto corner = juce::Point<float> (4.0f, 4.0f).transformedBy (t);
    EXPECT_NEAR (corner.x, 14.0f - 8.0f * s, 1e-4f);
    EXPECT_NEAR (corner.y, 14.0f - 8.0f * s, 1e-4f);
    auto centre = juce::Point<float> (12.0f, 12.0f).transformedBy (t);
    EXPECT_NEAR (centre.x, 14.0f, 1e-4f);
    EXPECT_NEAR (centre.y, 14.0f, 1e-4f);
}
