// The main window's content: its controls, their fixed layout, the stacking order and the paint.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "tests/gui/StartupSplashSupport.h"
#include "uikit/ComponentNames.h"
#include "uikit/TamLookAndFeel.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

// The window drives the pipeline's workers, which are threads of their own.
static_assert (std::is_base_of_v<juce::Thread, ScanThread>);
static_assert (std::is_base_of_v<juce::Thread, FolderScanThread>);

using namespace Tamvox::ui;

namespace
{
juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

juce::Label* labelWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* c : parent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getText() == text)
            return label;
    return nullptr;
}

struct Expected
{
    const char* what;
    juce::Rectangle<int> bounds;
};

// Named controls by name, the others by their text.
void expectDesignLayout (MainComponent& main)
{
    const Expected named[] = {
        { names::startStopButton, design::startStopButton },
        { names::showFolderButton, design::showFolderButton },
        { names::saveLogButton, design::saveLogButton },
        { names::headerAreaButton, design::headerArea },
        { names::normaliseTargetSlider, design::normaliseSlider },
    };
    for (auto& e : named)
    {
        auto* c = childNamed (main, e.what);
        ASSERT_NE (c, nullptr) << e.what;
        EXPECT_EQ (c->getBounds(), e.bounds) << e.what;
    }

    const Expected labelled[] = {
        { "SAMPLE RATE", design::sampleRateLabel },
        { "BIT DEPTH", design::bitDepthLabel },
        { "Add sequential number prefix", design::optionCaption (0) },
        { "Skip empty files and duplicates", design::optionCaption (1) },
        { "Mono & stereo files in the same folder", design::optionCaption (2) },
        { "Set target folder to begin.", design::statusLabel },
    };
    for (auto& e : labelled)
    {
        auto* label = labelWithText (main, e.what);
        ASSERT_NE (label, nullptr) << e.what;
        EXPECT_EQ (label->getBounds(), e.bounds) << e.what;
    }

    // The two combo boxes and the four option toggles, top to bottom.
    std::vector<juce::Rectangle<int>> boxes, toggles;
    for (auto* c : main.getChildren())
    {
        if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
            boxes.push_back (c->getBounds());
        if (dynamic_cast<juce::ToggleButton*> (c) != nullptr)
            toggles.push_back (c->getBounds());
    }
    using Rects = std::vector<juce::Rectangle<int>>;
    EXPECT_EQ (boxes, (Rects { design::sampleRateBox, design::bitDepthBox }));
    EXPECT_EQ (toggles, (Rects { design::optionToggle (0), design::optionToggle (1), design::optionToggle (2), design::optionToggle (3) }));
}
}   // namespace

TEST (MainComponent, ControlsSitAtTheirDesignPositionsAtAnySize)
{
    MainComponent main;
    EXPECT_EQ (main.getWidth(), 1128);
    EXPECT_EQ (main.getHeight(), 840);
    expectDesignLayout (main);

    // The design is scaled from outside, never laid out again for another size.
    for (auto size : { juce::Point<int> (846, 630), juce::Point<int> (2256, 1680) })
    {
        main.setSize (size.x, size.y);
        expectDesignLayout (main);
    }
}

TEST (MainComponent, StartsAtRestWithSaveLogHidden)
{
    MainComponent main;

    auto* start = dynamic_cast<juce::TextButton*> (childNamed (main, names::startStopButton));
    auto* showFolder = childNamed (main, names::showFolderButton);
    auto* saveLog = childNamed (main, names::saveLogButton);
    ASSERT_TRUE (start != nullptr && showFolder != nullptr && saveLog != nullptr);

    EXPECT_TRUE (start->isEnabled());
    EXPECT_EQ (start->getButtonText(), "START");
    EXPECT_FALSE (showFolder->isEnabled());
    EXPECT_FALSE (saveLog->isVisible());
    EXPECT_FALSE (saveLog->isEnabled());
    EXPECT_EQ (saveLog->getAlpha(), 0.0f);

    // Presses on the status line pass through to the window.
    auto* status = labelWithText (main, "Set target folder to begin.");
    ASSERT_NE (status, nullptr);
    bool clicks = true, childClicks = true;
    status->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    // Every control inherits the product look-and-feel.
    for (auto* c : main.getChildren())
        EXPECT_NE (dynamic_cast<TamLookAndFeel*> (&c->getLookAndFeel()), nullptr) << c->getName();

    EXPECT_TRUE (main.startupLocked);
    EXPECT_EQ (main.openDialogCount.load(), 0);
}

TEST (MainComponent, SaveLogStaysOnTopAfterEveryLayout)
{
    MainComponent main;
    finishStartupSplash (main);
    auto* saveLog = childNamed (main, names::saveLogButton);
    ASSERT_NE (saveLog, nullptr);
    // Only the click-flash layer lies above SAVE LOG, and it is always the topmost child.
    auto& children = main.getChildren();
    auto flashIsOnTop = [&]
    { return dynamic_cast<ClickFlashOverlay*> (children.getLast()) != nullptr; };
    EXPECT_TRUE (flashIsOnTop());
    EXPECT_EQ (children[children.size() - 2], saveLog);

    // Something else brought forward is put back under SAVE LOG by the next layout.
    childNamed (main, names::startStopButton)->toFront (false);
    main.resized();
    EXPECT_TRUE (flashIsOnTop());
    EXPECT_EQ (children[children.size() - 2], saveLog);
}

TEST (MainComponent, PaintsPictureAndPanelsWithTheirOutlines)
{
    MainComponent main;
    finishStartupSplash (main);
    auto image = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);

    struct Probe
    {
        const char* what;
        int x, y;
        juce::uint32 argb;
    };
    const Probe probes[] = {
        { "status panel outline", 49, 756, 0xffd366ac },
        { "status panel outline, top", 216, 721, 0xffd366ac },
        { "status panel fill", 56, 756, 0xff000000 },
        { "terminal panel outline", 433, 420, 0xff4c4c4c },
        { "terminal panel outline, bottom", 756, 790, 0xff4c4c4c },
        { "terminal panel fill", 756, 420, 0xff000000 },
        { "START outline", 49, 624, 0xffffffff },
    };
    for (auto& p : probes)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), p.argb) << p.what;

    // The background picture is drawn: the header logo puts white ink into the header area.
    int ink = 0;
    for (int y = 36; y < 108; ++y)
        for (int x = 24; x < 408; ++x)
            ink += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
    EXPECT_GT (ink, 300);
}
