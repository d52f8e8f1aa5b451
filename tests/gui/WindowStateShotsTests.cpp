// Screenshots of the window's styled states that no other test keeps: every control lit by its
// hover level, the click flash over each kind of control at the press, the advanced overlay with
// a hovered switch and a value label, and the splash half faded in. Each state is set up from
// fixed times, so two builds give pictures that can be compared pixel for pixel.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/gui/support/Artefacts.h"
#include "mainwindow/HoverTargets.h"
#include "uikit/ControlStyle.h"
#include "uikit/SettingsLocation.h"

#include "support/MouseDriving.h"

#include <gtest/gtest.h>

struct MainComponentTestAccess
{
    MainComponent& m;

    juce::TextButton& start() { return m.startStopButton; }
    juce::TextButton& showFolder() { return m.showFolderButton; }
    juce::TextButton& header() { return m.headerAreaButton; }
    juce::TextButton& saveLog() { return m.saveLogButton; }
    juce::ComboBox& sampleRate() { return m.sampleRateBox; }
    juce::ToggleButton& row (int i) { return m.optionToggles[(size_t) i]; }
    juce::Label& caption (int i) { return m.optionCaptions[(size_t) i]; }
    AdvancedOverlayComponent& overlay() { return m.advancedOverlay; }
    ClickFlashOverlay& flash() { return m.clickFlashOverlay; }
    HoverAnimator& hover() { return m.hoverAnimator; }
    DropZoneComponent& dropZone() { return m.dropZone; }
    StartupSplashComponent& splash() { return m.startupSplash; }
};

namespace
{
// Evaluated during static initialisation, before any test in this file builds a window.
const bool standalone = mouseDriving::runAsStandaloneApplication();

struct WindowStates : public ::testing::Test
{
    // main already exists here, because member initialisers run before the constructor body, so
    // the driver is built on the finished window; posted messages are then handled before the test
    // begins.
    WindowStates()
    {
        mouse = std::make_unique<mouseDriving::MouseDriver> (*main);
        mouseDriving::handlePostedMessages();
    }

    static std::unique_ptr<MainComponent> makeWindow()
    {
        // The "trimwell" settings file is deleted before the window is built and again in the
        // destructor, so no test starts with a file an earlier test wrote.
        Tamvox::ui::settingsFileNamed ("trimwell").deleteFile();
        auto window = std::make_unique<MainComponent>();
        finishStartupSplash (*window);
        return window;
    }

    ~WindowStates() override
    {
        // The driver was built on *main, so it is released before the window.
        mouse.reset();
        main.reset();
        Tamvox::ui::settingsFileNamed ("trimwell").deleteFile();
    }

    /** Brings the control's hover level to `level` as a finished animation leaves it. */
    void settleHover (juce::Component& c, float level)
    {
        // A fixed start time keeps the result off the clock: the animation starts at 1000000 and
        // is advanced to 1001000, where the doc comment expects it to be finished.
        constexpr juce::uint32 t0 = 1000000;
        a.hover().animateTo (&c, level, t0);
        a.hover().advance (t0 + 1000);
    }

    /** A press on c delivered to the window as its mouse listener delivers it. */
    void press (juce::Component& c)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        auto centre = c.getLocalBounds().getCentre().toFloat();
        // A one-click event at the centre of c, in c's coordinates, with c as both the event
        // component and the originator.
        juce::MouseEvent e (source, centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), centre, juce::Time(), 1, false);
        // mouseDown is called directly, so the press skips the desktop's hit testing.
        main->mouseDown (e);
    }

    void shot (const juce::String& name)
    {
        auto image = main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);
        ASSERT_TRUE (testsupport::saveArtefact (image, "states-" + name + ".png"));
    }

    /** Ends a running flash and every hover level, so the next state starts clean. */
    void settleAll()
    {
        // Advancing 1000 ms past the current counter ends any flash started by the last press.
        a.flash().advance (juce::Time::getMillisecondCounter() + 1000);
        for (auto* c : std::initializer_list<juce::Component*> { &a.start(), &a.showFolder(), &a.header(), &a.sampleRate(), &a.row (0),
                                                                 &a.caption (1), &a.saveLog() })
            settleHover (*c, 0.0f);
    }

    // Members start in declaration order: main first, then a, which binds to *main, then the
    // driver; putting a above main would bind it to a null pointer.
    std::unique_ptr<MainComponent> main = makeWindow();
    MainComponentTestAccess a { *main };
    std::unique_ptr<mouseDriving::MouseDriver> mouse;
};
}   // namespace

TEST_F (WindowStates, ControlsCarryTheirStyles)
{
    using namespace Tamvox::ui;
    EXPECT_EQ (getButtonStyle (a.start()), ButtonStyle::outlined);
    EXPECT_EQ (getButtonStyle (a.showFolder()), ButtonStyle::outlined);
    EXPECT_EQ (getButtonStyle (a.saveLog()), ButtonStyle::quietFill);
    EXPECT_EQ (getButtonStyle (a.overlay().closeButton), ButtonStyle::quietFill);
    EXPECT_EQ (getButtonStyle (a.header()), ButtonStyle::headerWash);
    EXPECT_FALSE (getFlashes (a.header()));
    EXPECT_TRUE (getFlashes (a.start()));

    // Rounded captions on the main panel, square ones on the advanced settings.
    EXPECT_EQ (flashShapeFor (a.caption (0)).cornerRadius, 6.0f);
    EXPECT_EQ (flashShapeFor (a.caption (0)).inset, 0.5f);
    for (auto* caption : a.overlay().switchCaptions())
        EXPECT_EQ (flashShapeFor (*caption).cornerRadius, 0.0f);
    EXPECT_EQ (flashShapeFor (a.dropZone()).cornerRadius, 12.0f);
}

TEST_F (WindowStates, HoverAndFlashOnTheMainPanel)
{
    shot ("rest");

    // The show-folder and save-log buttons are enabled, made visible and given full alpha, so the
    // hover shot shows them lit.
    a.showFolder().setEnabled (true);
    a.saveLog().setEnabled (true);
    a.saveLog().setVisible (true);
    a.saveLog().setAlpha (1.0f);
    for (auto* c : std::initializer_list<juce::Component*> { &a.start(), &a.showFolder(), &a.header(), &a.sampleRate(), &a.row (0),
                                                             &a.caption (1), &a.saveLog() })
        settleHover (*c, 1.0f);
    // The drop zone's highlight is set directly rather than through the hover animator.
    a.dropZone().highlight = 1.0f;
    shot ("hover");

    a.dropZone().highlight = 0.0f;
    settleAll();
    shot ("hover-gone");

    struct Press
    {
        const char* name;
        juce::Component* target;
    };
    const Press presses[] = {
        { "start", &a.start() },
        { "show-folder", &a.showFolder() },
        { "save-log", &a.saveLog() },
        { "toggle", &a.row (0) },
        { "caption", &a.caption (1) },
        { "combo", &a.sampleRate() },
        { "header", &a.header() },
        { "drop-zone", &a.dropZone() },
    };
    for (auto& p : presses)
    {
        press (*p.target);
        shot (juce::String ("flash-") + p.name);
        // Each shot is followed by settleAll, so no flash or hover carries into the next press's
        // picture.
        settleAll();
    }
}

TEST_F (WindowStates, AdvancedOverlayHoverFlashAndValueLabel)
{
    main->toggleAdvancedOverlay();
    ASSERT_TRUE (a.overlay().isVisible());
    shot ("advanced-rest");

    auto& caption = *a.overlay().switchCaptions()[1];
    settleHover (caption, 1.0f);
    settleHover (a.overlay().closeButton, 1.0f);
    shot ("advanced-hover");
    settleHover (caption, 0.0f);
    settleHover (a.overlay().closeButton, 0.0f);

    // The flash is ended and the caption's hover cleared after the shot, so the close-button shot
    // shows only its own flash.
    press (caption);
    shot ("advanced-flash-caption");
    a.flash().advance (juce::Time::getMillisecondCounter() + 1000);
    settleHover (caption, 0.0f);

    press (a.overlay().closeButton);
    shot ("advanced-flash-close");
    a.flash().advance (juce::Time::getMillisecondCounter() + 1000);
}

TEST_F (WindowStates, SplashHalfFadedIn)
{
    auto& splash = a.splash();
    // The splash fields are set directly to a half-faded state; toFront (false) raises it above
    // the panel without taking keyboard focus, and it is hidden again after the shot.
    splash.layer = 1;
    splash.alpha = 0.5f;
    splash.setVisible (true);
    splash.toFront (false);
    shot ("splash-half");
    splash.setVisible (false);
}
