// The start-up splash's timeline and paint, and the window's start-up lock: set from the start,
// cleared once when the splash has faded out, with the splash taking no mouse input meanwhile.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "uikit/ComponentNames.h"
#include "uikit/EmbeddedResources.h"
#include "uikit/Factory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

StartupSplashComponent* splashOf (MainComponent& main)
{
    for (auto* c : main.getChildren())
        if (auto* splash = dynamic_cast<StartupSplashComponent*> (c))
            return splash;
    return nullptr;
}

juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

/** A splash in its first state, started at start. */
void begin (StartupSplashComponent& splash, juce::uint32 start)
{
    splash.layer = 1;
    splash.state = 1;
    splash.stateStartMs = start;
    splash.alpha = 0.0f;
    splash.fadeOutFrom = 1.0f;
    splash.shownNotified = false;
    splash.setVisible (true);
}
}   // namespace

//==============================================================================
TEST (StartupSplash, FadesInHoldsAndFadesOutOnTime)
{
    StartupSplashComponent splash;
    int shown = 0, finished = 0;
    splash.onShown = [&]
    { ++shown; };
    splash.onFinished = [&]
    { ++finished; };
    begin (splash, 1000);

    struct Step
    {
        juce::uint32 now;
        int state;
        float alpha;
        int shown, finished;
    };
    const Step steps[] = {
        { 1000, 1, 0.0f, 0, 0 },
        { 1250, 1, 0.5f, 0, 0 },   // smoothstep at the half way point
        { 1375, 1, 0.84375f, 0, 0 },
        { 1500, 2, 1.0f, 1, 0 },   // fully shown: told once
        { 2000, 2, 1.0f, 1, 0 },
        { 2499, 2, 1.0f, 1, 0 },
        { 2500, 3, 1.0f, 1, 0 },   // the hold ends; the fade-out is timed from here
        { 2625, 3, 0.84375f, 1, 0 },
        { 2750, 3, 0.5f, 1, 0 },
        { 3000, 0, 0.0f, 1, 1 },   // faded out, hidden, told once
        { 3100, 0, 0.0f, 1, 1 },
    };
    for (auto& s : steps)
    {
        splash.advance (s.now);
        EXPECT_EQ (splash.state, s.state) << "at " << s.now;
        EXPECT_NEAR (splash.alpha, s.alpha, 1e-5f) << "at " << s.now;
        EXPECT_EQ (shown, s.shown) << "at " << s.now;
        EXPECT_EQ (finished, s.finished) << "at " << s.now;
    }
    EXPECT_FALSE (splash.isVisible());
}

TEST (StartupSplash, LateTicksDoNotStretchTheNextPhase)
{
    StartupSplashComponent splash;
    begin (splash, 0);

    // The first tick after the fade-in comes 200 ms late: the hold is timed from that tick.
    splash.advance (700);
    EXPECT_EQ (splash.state, 2);
    EXPECT_EQ (splash.stateStartMs, 700u);
    splash.advance (1699);
    EXPECT_EQ (splash.state, 2);
    splash.advance (1700);
    EXPECT_EQ (splash.state, 3);

    // A tick far beyond the fade-out ends it in one step.
    splash.advance (9000);
    EXPECT_EQ (splash.state, 0);
    EXPECT_EQ (splash.alpha, 0.0f);
}

TEST (StartupSplash, PaintsBlackUnderThePicture)
{
    StartupSplashComponent splash;
    splash.setSize (376, 280);

    // Transparent picture opacity, or no picture at all: plain black.
    auto blackEverywhere = [&]
    {
        auto image = splash.createComponentSnapshot (splash.getLocalBounds(), false, 1.0f);
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                if (image.getPixelAt (x, y).getARGB() != 0xff000000)
                    return false;
        return true;
    };

    splash.layer = 1;
    splash.alpha = 1.0f;
    EXPECT_TRUE (blackEverywhere()) << "no picture";

    splash.picture = juce::ImageCache::getFromMemory (Tamvox::ui::splashImage().data, (int) Tamvox::ui::splashImage().size);
    ASSERT_TRUE (splash.picture.isValid());
    splash.alpha = 0.001f;
    EXPECT_TRUE (blackEverywhere()) << "opacity 0.001";
    splash.alpha = 1.0f;
    splash.layer = 0;
    EXPECT_TRUE (blackEverywhere()) << "layer 0";

    splash.layer = 1;
    EXPECT_FALSE (blackEverywhere()) << "the picture is drawn";
}

//==============================================================================
TEST (StartupSequence, LockIsClearedOnceWhenTheSplashHasFadedOut)
{
    auto start = juce::Time::getMillisecondCounter();
    MainComponent main;
    main.setVisible (true);
    std::vector<bool> told;
    main.onStartupLockChanged = [&] (bool locked)
    { told.push_back (locked); };

    EXPECT_TRUE (main.startupLocked);
    auto* splash = splashOf (main);
    ASSERT_NE (splash, nullptr);
    EXPECT_TRUE (splash->isVisible());
    EXPECT_EQ (splash->getBounds(), main.getLocalBounds());
    // Above everything but the click flash.
    auto& layers = main.getChildren();
    EXPECT_EQ (layers[layers.size() - 2], splash);
    EXPECT_NE (dynamic_cast<ClickFlashOverlay*> (layers.getLast()), nullptr);

    // The splash takes no mouse input: a press on START reaches START.
    bool self = true, children = true;
    splash->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    auto* start_ = childNamed (main, Tamvox::ui::names::startStopButton);
    ASSERT_NE (start_, nullptr);
    EXPECT_EQ (main.getComponentAt (start_->getBounds().getCentre()), start_);

    ASSERT_TRUE (pumpUntil ([&]
                            { return ! main.startupLocked; },
                            30000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 1950u);
    EXPECT_FALSE (splash->isVisible());
    EXPECT_EQ (told, std::vector<bool> { false });

    // Nothing more is told afterwards.
    pumpUntil ([]
               { return false; },
               100);
    EXPECT_EQ (told, std::vector<bool> { false });
}

TEST (StartupSequence, StartingAgainSetsTheLockAndTellsIt)
{
    MainComponent main;
    std::vector<bool> told;
    main.onStartupLockChanged = [&] (bool locked)
    { told.push_back (locked); };

    main.finishStartupSequence();
    main.finishStartupSequence();
    EXPECT_EQ (told, std::vector<bool> { false });

    main.startStartupSequence();
    EXPECT_TRUE (main.startupLocked);
    EXPECT_EQ (told, (std::vector<bool> { false, true }));
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! main.startupLocked; },
                            30000));
    EXPECT_EQ (told, (std::vector<bool> { false, true, false }));
}

TEST (StartupSequence, DialogOpenedMeanwhileSitsAboveTheSplash)
{
    MainComponent main;
    auto* splash = splashOf (main);
    ASSERT_NE (splash, nullptr);

    TamDialog::Factory::showConfirm (&main, "trimwell", "Early.", {}, {}, nullptr);
    auto* host = main.getTopDialogHost();
    ASSERT_NE (host, nullptr);
    auto& children = main.getChildren();
    EXPECT_GT (children.indexOf (host), children.indexOf (splash));

    // The splash still ends on time and the dialog stays on top.
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! main.startupLocked; },
                            30000));
    EXPECT_FALSE (splash->isVisible());
    EXPECT_EQ (main.getTopDialogHost(), host);
    EXPECT_GT (children.indexOf (host), children.indexOf (splash));
}
