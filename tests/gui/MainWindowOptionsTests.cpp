// The option controls, the advanced settings overlay and the hover and flash animations inside
// the main window, driven with the mouse as a user drives them, and screenshots of both panels.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/gui/support/Artefacts.h"
#include "uikit/ComponentNames.h"
#include "uikit/Factory.h"
#include "uikit/Palette.h"
#include "uikit/SettingsLocation.h"

#include "support/MouseDriving.h"

#include <gtest/gtest.h>

#include <map>

using namespace Tamvox::ui;
using mouseDriving::MouseDriver;

// Gives the tests direct references into the window's members, so they can both read state and
// write it straight into the live window. It keeps only a reference, so it must not be used once
// that window is gone.
struct MainComponentTestAccess
{
    MainComponent& m;

    int& revision() { return m.settingsRevision; }
    bool& controlsEnabled() { return m.controlsEnabled; }
    bool& pending() { return m.startPending; }
    juce::ComboBox& sampleRate() { return m.sampleRateBox; }
    juce::ComboBox& bitDepth() { return m.bitDepthBox; }
    // Index 0 gives the sample-rate heading, and any other index gives the bit-depth heading.
    juce::Label& heading (int i) { return i == 0 ? m.sampleRateLabel : m.bitDepthLabel; }
    // The index is cast to size_t, so a negative value would not be caught here; the tests pass 0
    // to 3, one per option row.
    juce::ToggleButton& row (int i) { return m.optionToggles[(size_t) i]; }
    HoverToggleLabel& caption (int i) { return m.optionCaptions[(size_t) i]; }
    TamFineSlider& normalise() { return m.normaliseTargetSlider; }
    TamFineSlider& sideMid() { return m.advancedSideMidSlider; }
    TamFineSlider& corr() { return m.advancedCorrSlider; }
    AdvancedOverlayComponent& overlay() { return m.advancedOverlay; }
    ClickFlashOverlay& flash() { return m.clickFlashOverlay; }
    juce::TextButton& header() { return m.headerAreaButton; }
    juce::TextButton& saveLog() { return m.saveLogButton; }
};

namespace
{
// Evaluated during static initialisation, so whatever runAsStandaloneApplication sets up is in
// place before the first test runs.
const bool standalone = mouseDriving::runAsStandaloneApplication();

// Held down on clicks that should put a slider back to its default value.
const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);

// The options file the window saves into. Fixtures delete it so each test starts from defaults and
// reads back only what that test caused to be saved.
juce::File settingsFile()
{
    return Tamvox::ui::settingsFileNamed ("trimwell");
}

std::map<juce::String, juce::String> savedValues()
{
    std::map<juce::String, juce::String> values;
    // Parses only when the root tag is PROPERTIES. A missing or different file gives an empty map,
    // and operator[] on that map then yields an empty string rather than failing.
    if (auto doc = juce::parseXMLIfTagMatches (settingsFile(), "PROPERTIES"))
        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
            values[e->getStringAttribute ("name")] = e->getStringAttribute ("val");
    return values;
}

// Returns -1 when the hover property was never set. This keeps "never hovered" apart from 0, which
// is a hover that has faded out again.
double hoverOf (juce::Component& c)
{
    auto* v = c.getProperties().getVarPointer (hoverAmountProperty);
    return v == nullptr ? -1.0 : (double) *v;
}

// A window on screen with a fresh options file, its start-up announcements already delivered.
struct WindowTest : public ::testing::Test
{
    // The order matters. The file is deleted before the window is built so it loads defaults, and
    // the splash is finished before the access object and mouse driver attach. Posted messages are
    // then flushed so start-up announcements are not delivered in the middle of a test.
    WindowTest()
    {
        settingsFile().deleteFile();
        main = std::make_unique<MainComponent>();
        finishStartupSplash (*main);
        a = std::make_unique<MainComponentTestAccess> (MainComponentTestAccess { *main });
        mouse = std::make_unique<MouseDriver> (*main);
        mouseDriving::handlePostedMessages();
    }

    // Open popup menus, such as one left by a combo-box press, are dismissed before the window
    // goes. The driver is destroyed before the window it was built on, and the file is deleted
    // last so anything written during teardown is removed too.
    ~WindowTest() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        mouse.reset();
        main.reset();
        settingsFile().deleteFile();
    }

    /** The flash the last press started, or an empty rectangle when none runs. */
    juce::Rectangle<float> currentFlash() { return a->flash().isFlashing() ? a->flash().getFlashBounds() : juce::Rectangle<float>(); }

    // Held by unique_ptr so the constructor and destructor bodies control the exact order of
    // creation and teardown.
    std::unique_ptr<MainComponent> main;
    std::unique_ptr<MainComponentTestAccess> a;
    std::unique_ptr<MouseDriver> mouse;
};
}   // namespace

//==============================================================================
TEST_F (WindowTest, MainPanelControlsAreBuiltAsDesigned)
{
    // Item ids are 1-based positions. Id 1 is "Preserve" in both boxes, and that is the default
    // selection.
    const juce::StringArray rates { "Preserve", "44.1k", "48k", "88.2k", "96k", "192k" };
    const juce::StringArray depths { "Preserve", "16-bit", "24-bit", "32-bit float" };
    for (auto [box, items] : { std::pair { &a->sampleRate(), rates }, std::pair { &a->bitDepth(), depths } })
    {
        ASSERT_EQ (box->getNumItems(), items.size());
        for (int i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (box->getItemId (i), i + 1);
            // Every item's text carries the fiveSpaces prefix. Selecting id 5 (index 4) below
            // therefore shows five spaces followed by "96k".
            EXPECT_EQ (box->getItemText (i), fiveSpaces + items[i]);
        }
        EXPECT_EQ (box->getSelectedId(), 1);
        // The box background is transparent, so the painted panel shows through.
        EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), juce::Colours::transparentBlack);
    }
    a->sampleRate().setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (a->sampleRate().getText(), "     96k");

    // Both headings let clicks fall through to whatever lies beneath them.
    for (int i = 0; i < 2; ++i)
    {
        bool clicks = true, childClicks = true;
        a->heading (i).getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks || childClicks);
        EXPECT_EQ (a->heading (i).getJustificationType(), juce::Justification::centredLeft);
    }
    EXPECT_EQ (a->heading (0).getText(), "SAMPLE RATE");
    EXPECT_EQ (a->heading (1).getText(), "BIT DEPTH");

    const char* const captions[] = { "Add sequential number prefix", "Skip empty files and duplicates",
                                     "Mono & stereo files in the same folder", "Normalise to..." };
    // Only the skip option starts on.
    const bool initial[] = { false, true, false, false };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (a->caption (i).getText(), captions[i]);
        // Each caption points at the toggle in its own row, which is how a caption click reaches
        // the switch.
        EXPECT_EQ (a->caption (i).attachedToggle, &a->row (i));
        EXPECT_EQ (a->caption (i).findColour (juce::Label::textColourId), juce::Colours::white);
        EXPECT_EQ (a->row (i).getToggleState(), initial[i]) << captions[i];
        EXPECT_EQ (a->row (i).getButtonText(), "");
    }

    auto& slider = a->normalise();
    EXPECT_EQ (slider.getName(), names::normaliseTargetSlider);
    EXPECT_EQ (slider.getMinimum(), -24.0);
    EXPECT_EQ (slider.getMaximum(), 0.0);
    EXPECT_EQ (slider.getInterval(), 0.1);
    EXPECT_EQ (slider.getValue(), -3.0);
    EXPECT_EQ (slider.getDoubleClickReturnValue(), -3.0);
    // A plain drag covers the 24 dB range in 500 px, which is 0.048 dB per pixel; a fine drag
    // needs 2000 px for the same range.
    EXPECT_EQ (slider.dragPixels, 500);
    EXPECT_EQ (slider.fineDragPixels, 2000);
    EXPECT_FALSE (slider.getSliderSnapsToMousePosition());

    // The overlay starts hidden; the header area opens it.
    EXPECT_FALSE (a->overlay().isVisible());
    EXPECT_EQ (a->overlay().getBounds(), main->getLocalBounds());
}

//==============================================================================
TEST_F (WindowTest, APressOnTheNormaliseSliderSwitchesNormalisationOn)
{
    auto& slider = a->normalise();
    auto& normalise = a->row (3);
    // The revision is taken before the press so the test can prove that the press bumped it.
    auto revision = a->revision();
    // Deleting the file first means any saved value can only come from the presses that follow.
    settingsFile().deleteFile();

    // A click that does not move: normalise on, value kept, options saved, no flash.
    mouse->click (slider, { 100.0f, 30.0f });
    // The slider does not snap to the mouse, so a press at x = 100 turns normalise on but keeps
    // -3.0.
    EXPECT_TRUE (normalise.getToggleState());
    EXPECT_EQ (slider.getValue(), -3.0);
    EXPECT_GT (a->revision(), revision);
    EXPECT_EQ (savedValues()["normaliseOn"], "1");
    EXPECT_EQ (a->caption (3).getText(), "Normalise to -3.0 dBFS");
    EXPECT_EQ (slider.getAlpha(), 1.0f);
    EXPECT_FALSE (a->flash().isFlashing());

    // With normalise off, a drag switches it on before the value moves: 250 px from -24 is -12.
    normalise.setToggleState (false, juce::sendNotificationSync);
    slider.setValue (-24.0, juce::sendNotificationSync);
    // The press alone switches normalise on and leaves the value at -24.
    mouse->down (slider, { 60.0f, 30.0f });
    EXPECT_TRUE (normalise.getToggleState());
    EXPECT_EQ (slider.getValue(), -24.0);
    // Two steps of 125 px make 250 px. At 24/500 dB per pixel that is 12 dB, so the value goes
    // from -24 to -12.
    mouse->drag (slider, { 185.0f, 30.0f });
    mouse->drag (slider, { 310.0f, 30.0f });
    mouse->up (slider, { 310.0f, 30.0f });
    EXPECT_NEAR (slider.getValue(), -12.0, 1e-9);
    EXPECT_EQ (a->caption (3).getText(), "Normalise to -12.0 dBFS");
    // Saved values are written with one decimal place.
    EXPECT_EQ (savedValues()["normaliseTargetDb"], "-12.0");

    // Alt-click and double-click return to -3.0 and save it; Alt also turns normalise on.
    for (bool useAlt : { true, false })
    {
        normalise.setToggleState (false, juce::sendNotificationSync);
        slider.setValue (-20.0, juce::sendNotificationSync);
        if (useAlt)
            mouse->click (slider, { 60.0f, 30.0f }, alt);
        else
            mouse->doubleClick (slider, { 60.0f, 30.0f });
        // Both gestures land on the double-click return value, -3.0.
        EXPECT_EQ (slider.getValue(), -3.0) << (useAlt ? "Alt-click" : "double-click");
        EXPECT_TRUE (normalise.getToggleState());
        EXPECT_EQ (savedValues()["normaliseTargetDb"], "-3.0");
        EXPECT_EQ (a->caption (3).getText(), "Normalise to -3.0 dBFS");
    }
    EXPECT_FALSE (a->flash().isFlashing());
}

TEST_F (WindowTest, DisabledControlsChangeNothing)
{
    // As while a START-launched preflight runs: controls locked, a START pending.
    a->controlsEnabled() = false;
    // The casts give the initializer list a single element type.
    for (juce::Component* c : { (juce::Component*) &a->normalise(), (juce::Component*) &a->sideMid(), (juce::Component*) &a->corr() })
        c->setEnabled (false);
    a->pending() = true;
    a->overlay().setVisible (true);
    // Relaid out so that the overlay, made visible just above, takes its place in the stacking
    // order.
    main->resized();

    auto revision = a->revision();
    // With the file deleted, any save would recreate it; the last check relies on that.
    settingsFile().deleteFile();

    auto& slider = a->normalise();
    mouse->click (slider, { 100.0f, 30.0f });
    mouse->click (slider, { 100.0f, 30.0f }, alt);
    mouse->doubleClick (slider, { 100.0f, 30.0f });
    mouse->down (slider, { 100.0f, 30.0f });
    mouse->drag (slider, { 300.0f, 30.0f });
    mouse->up (slider, { 300.0f, 30.0f });
    EXPECT_FALSE (a->row (3).getToggleState());
    EXPECT_EQ (slider.getValue(), -3.0);

    for (auto* s : { &a->sideMid(), &a->corr() })
    {
        // Set to the minimum without notification, so this step itself saves nothing and bumps no
        // revision.
        s->setValue (s->getMinimum(), juce::dontSendNotification);
        mouse->click (*s, { 150.0f, 18.0f }, alt);
        mouse->doubleClick (*s, { 150.0f, 18.0f });
        EXPECT_EQ (s->getValue(), s->getMinimum()) << s->getName();
    }

    // Posted messages are flushed so that any deferred save or revision bump would show up before
    // the checks.
    mouseDriving::handlePostedMessages();
    EXPECT_EQ (a->revision(), revision);
    // The pending START survives all of the presses.
    EXPECT_TRUE (a->pending());
    EXPECT_FALSE (settingsFile().exists());
}

//==============================================================================
TEST_F (WindowTest, TheOverlayOpensByTheHeaderAndClosesByCloseOrAClickOutside)
{
    auto& overlay = a->overlay();

    // The overlay opens asynchronously after the header click, hence the pump until it is visible.
    mouse->click (a->header());
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return overlay.isVisible(); }));
    EXPECT_TRUE (overlay.hasKeyboardFocus (true));
    // Above SAVE LOG, below only the click flash.
    auto& children = main->getChildren();
    // Once open, the overlay sits second from the top, directly under the click-flash layer.
    EXPECT_EQ (children[children.size() - 2], &overlay);
    EXPECT_EQ (children.getLast(), &a->flash());
    // The header button never flashes.
    EXPECT_FALSE (a->flash().isFlashing());

    // A click inside the panel away from any control does nothing.
    mouse->click (overlay, { 300.0f, 690.0f });
    // A click on the panel's empty area is swallowed and the overlay stays open.
    EXPECT_TRUE (overlay.isVisible());

    // A click on the scrim over the header area closes it (and does not reopen it).
    mouse->click (overlay, { 100.0f, 60.0f });
    // Messages are flushed so that a deferred reopen, if one were posted, would show before the
    // check.
    mouseDriving::handlePostedMessages();
    EXPECT_FALSE (overlay.isVisible());

    // Called directly, the toggle shows the overlay at once, with no pumping needed.
    main->toggleAdvancedOverlay();
    EXPECT_TRUE (overlay.isVisible());
    mouse->click (overlay.closeButton);
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return ! overlay.isVisible(); }));

    // Two toggles in a row cancel out and leave the overlay closed.
    main->toggleAdvancedOverlay();
    main->toggleAdvancedOverlay();
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (WindowTest, OverlayChangesRunTheChainAndGateTheSkipOption)
{
    // Shown directly and relaid out, so the overlay's controls have their bounds for the mouse
    // driver.
    a->overlay().setVisible (true);
    main->resized();
    auto& overlay = a->overlay();
    auto& skip = a->row (1);

    // Clicking the caption of "Detect duplicates and empty files" dims the skip switch.
    auto revision = a->revision();
    mouse->click (overlay.detectDupEmptyCaption);
    // The revision bump arrives through the message loop. After it appears, the remaining messages
    // are flushed to prove it went up exactly once.
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return a->revision() != revision; }));
    mouseDriving::handlePostedMessages();
    EXPECT_EQ (a->revision(), revision + 1);
    EXPECT_FALSE (overlay.detectDupEmpty.getToggleState());
    EXPECT_FALSE (skip.isEnabled());
    // The dimmed skip caption sits at alpha 115/255, which is about 0.451.
    EXPECT_NEAR (a->caption (1).getAlpha(), 115.0f / 255.0f, 1e-6f);
    EXPECT_EQ (savedValues()["detectDupEmpty"], "0");
    // The skip option keeps its saved "1" while gated off; only its switch is disabled.
    EXPECT_EQ (savedValues()["skipEmptyAndDup"], "1");

    // The dimmed skip caption ignores clicks, keeping the state.
    overlay.setVisible (false);
    // The overlay is hidden so this click reaches the dimmed caption beneath it.
    mouse->click (a->caption (1));
    mouseDriving::handlePostedMessages();
    EXPECT_TRUE (skip.getToggleState());

    overlay.setVisible (true);
    main->resized();
    // Turning detection back on through the switch itself re-enables skip and restores the caption
    // to full opacity.
    mouse->click (overlay.detectDupEmpty);
    EXPECT_TRUE (overlay.detectDupEmpty.getToggleState());
    EXPECT_TRUE (skip.isEnabled());
    EXPECT_EQ (a->caption (1).getAlpha(), 1.0f);

    // Alt-click on the mid/side slider: -50, saved, shown at full opacity.
    a->sideMid().setValue (-20.0, juce::sendNotificationSync);
    // An Alt-click returns the mid/side slider to -50. It is saved as "-50.0" and its value label
    // reads "-50dB".
    mouse->click (a->sideMid(), { 150.0f, 18.0f }, alt);
    EXPECT_EQ (a->sideMid().getValue(), -50.0);
    EXPECT_EQ (savedValues()["midSideTrigger"], "-50.0");
    EXPECT_EQ (overlay.getValueLabel (AdvancedOverlayComponent::sideMid).getText(), "-50dB");
    EXPECT_EQ (overlay.getValueLabel (AdvancedOverlayComponent::sideMid).getAlpha(), 1.0f);
}

//==============================================================================
TEST_F (WindowTest, PressesFlashByTheKindOfControl)
{
    auto& overlay = a->overlay();
    // control is what gets pressed and target is what the flash must cover. radius is the expected
    // corner radius, and inset shrinks the target on every side.
    struct Case
    {
        const char* what;
        // Held as functions so each component is resolved only when its case runs.
        std::function<juce::Component&()> control;
        std::function<juce::Component&()> target;
        float radius, inset;
        bool flashes;
        bool withOverlay;
    };
    // The combo box's first child is the part that takes the press; the flash is expected over the
    // whole box.
    auto boxText = [&]() -> juce::Component&
    { return *a->bitDepth().getChildComponent (0); };
    const Case cases[] = {
        { "toggle", [&]() -> juce::Component&
          { return a->row (0); },
          [&]() -> juce::Component&
          { return a->row (0); },
          12.0f, 1.5f, true, false },
        { "caption", [&]() -> juce::Component&
          { return a->caption (2); },
          [&]() -> juce::Component&
          { return a->caption (2); },
          6.0f, 0.5f, true, false },
        { "combo box text", boxText, [&]() -> juce::Component&
          { return a->bitDepth(); },
          6.0f, 1.5f, true, false },
        { "heading: nothing reacts", [&]() -> juce::Component&
          { return a->heading (0); },
          [&]() -> juce::Component&
          { return a->heading (0); },
          0.0f, 0.0f, false, false },
        { "header area", [&]() -> juce::Component&
          { return a->header(); },
          [&]() -> juce::Component&
          { return a->header(); },
          0.0f, 0.0f, false, false },
        { "overlay caption", [&]() -> juce::Component&
          { return overlay.appendMonoCaption; },
          [&]() -> juce::Component&
          { return overlay.appendMonoCaption; },
          0.0f, 1.5f, true, true },
        { "overlay switch", [&]() -> juce::Component&
          { return overlay.joinLRMonoPairs; },
          [&]() -> juce::Component&
          { return overlay.joinLRMonoPairs; },
          12.0f, 1.5f, true, true },
        { "overlay slider", [&]() -> juce::Component&
          { return a->corr(); },
          [&]() -> juce::Component&
          { return a->corr(); },
          0.0f, 0.0f, false, true },
    };
    for (auto& c : cases)
    {
        // Each case sets whether the overlay is showing, then relays out so the stacking order
        // matches.
        overlay.setVisible (c.withOverlay);
        main->resized();
        // Advancing the flash clock a second past now ends any flash left by the previous case, so
        // isFlashing reflects only this press.
        a->flash().advance (juce::Time::getMillisecondCounter() + 1000);   // end any earlier flash

        auto& control = c.control();
        mouse->down (control, control.getLocalBounds().getCentre().toFloat());
        // The flash is read while the button is still down.
        auto flash = currentFlash();
        // The menu that a combo-box press opens is dismissed so that the release reaches the
        // control.
        juce::PopupMenu::dismissAllActiveMenus();
        mouse->up (control, control.getLocalBounds().getCentre().toFloat());

        if (! c.flashes)
        {
            EXPECT_TRUE (flash.isEmpty()) << c.what;
            continue;
        }
        auto& target = c.target();
        // The expected flash is the target's bounds in window coordinates, shrunk by the inset; a
        // 24 px square at inset 1.5 gives 21 px.
        auto area = main->getLocalArea (&target, target.getLocalBounds()).toFloat();
        EXPECT_EQ (flash, area.reduced (c.inset)) << c.what;
        EXPECT_EQ (a->flash().getCornerRadius(), c.radius) << c.what;
        // A press that flashes also gives the target some hover.
        EXPECT_GT (hoverOf (target), 0.0) << c.what;
    }
    mouseDriving::pumpFor (50);
    juce::PopupMenu::dismissAllActiveMenus();

    // A disabled control gets no flash; a control partly outside the window flashes only inside it.
    overlay.setVisible (false);
    main->resized();
    // A disabled toggle is pressed with no flash running, and no flash starts.
    a->row (0).setEnabled (false);
    a->flash().advance (juce::Time::getMillisecondCounter() + 1000);
    mouse->click (a->row (0));
    EXPECT_TRUE (currentFlash().isEmpty());
    a->row (0).setEnabled (true);

    // Bounds x -12..12 and y 480..504 put half the toggle off the left edge. The flash is clipped
    // to x 0..12, then inset by 1.5, giving x 1.5, width 9, y 481.5 and height 21.
    a->row (2).setBounds (-12, 480, 24, 24);
    mouse->click (a->row (2), { 18.0f, 12.0f });
    EXPECT_EQ (currentFlash(), juce::Rectangle<float> (1.5f, 481.5f, 9.0f, 21.0f));
}

TEST_F (WindowTest, PressesInsideADialogLightUpButNeverFlash)
{
    int results = 0;
    // The callback counts how many results the dialog delivers, whatever the chosen value.
    TamDialog::Factory::showConfirm (main.get(), "trimwell", "Done.", "OK", "Cancel", [&] (int)
                                     { ++results; });
    auto* host = main->getTopDialogHost();
    ASSERT_NE (host, nullptr);
    // The confirm content sits in the first dialog host.
    auto* content = dynamic_cast<TamDialog::ConfirmContent*> (main->getDialogHost (0)->getContent());
    ASSERT_NE (content, nullptr);
    // The flash layer stays above the dialog.
    EXPECT_EQ (main->getChildren().getLast(), &a->flash());

    auto& cancel = content->cancel;
    a->flash().advance (juce::Time::getMillisecondCounter() + 1000);
    // Inside a dialog a press starts no flash but does set the hover property, which then climbs
    // to 1 while the button is held.
    mouse->down (cancel, cancel.getLocalBounds().getCentre().toFloat());
    EXPECT_FALSE (a->flash().isFlashing());
    EXPECT_GE (hoverOf (cancel), 0.0);
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return hoverOf (cancel) >= 1.0; }));
    mouse->up (cancel, cancel.getLocalBounds().getCentre().toFloat());
    // Releasing Cancel delivers exactly one result through the callback.
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return results == 1; }));
}

TEST_F (WindowTest, HoverFollowsTheMouseAndReversesMidway)
{
    auto& toggle = a->row (0);
    // Starting from an empty spot makes the move onto the toggle a fresh mouse entry.
    mouse->move (*main, { 700.0f, 20.0f });
    mouse->move (toggle, { 12.0f, 12.0f });
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return hoverOf (toggle) >= 1.0; },
                                          30000));

    // Leaving starts the way back down from the level reached.
    mouse->move (*main, { 700.0f, 20.0f });
    // Right after leaving, the hover is still at 1.0: the way down starts from the level reached
    // rather than jumping.
    EXPECT_EQ (hoverOf (toggle), 1.0);
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return hoverOf (toggle) == 0.0; },
                                          30000));

    // The normalise slider and the status line never hover.
    mouse->move (a->normalise(), { 100.0f, 30.0f });
    // The slider never gets the hover property at all, so hoverOf reports -1.
    mouseDriving::pumpFor (30);
    EXPECT_EQ (hoverOf (a->normalise()), -1.0);
}

//==============================================================================
TEST_F (WindowTest, ScreenshotsOfTheMainPanelAndTheOverlay)
{
    // Every control filled in.
    a->sampleRate().setSelectedId (5, juce::sendNotificationSync);
    // Id 3 is the third bit-depth item, "24-bit".
    a->bitDepth().setSelectedId (3, juce::sendNotificationSync);
    a->row (0).setToggleState (true, juce::sendNotificationSync);
    a->row (3).setToggleState (true, juce::sendNotificationSync);
    a->normalise().setValue (-6.0, juce::sendNotificationSync);
    // A short pump lets hover and fade animations move on before the snapshot.
    mouseDriving::pumpFor (50);

    auto shot = main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);
    testsupport::saveArtefact (shot, "options-main-panel.png");

    // Accepts a colour within 8 per channel of the accent, the same colour probed as the status
    // panel outline in the layout tests.
    auto isAccent = [] (juce::Colour c)
    { return std::abs (c.getRed() - 0xd3) < 8 && std::abs (c.getGreen() - 0x66) < 8 && std::abs (c.getBlue() - 0xac) < 8; };
    // Counts the pixels in r brighter than 0.85, as a rough measure of drawn text.
    auto whiteInk = [&] (juce::Rectangle<int> r)
    {
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += shot.getPixelAt (x, y).getBrightness() > 0.85f ? 1 : 0;
        return n;
    };
    // Points inside the prefix toggle (row 0, on) and the same-folder toggle (row 2, off).
    EXPECT_TRUE (isAccent (shot.getPixelAt (60, 420))) << "prefix toggle on";
    EXPECT_FALSE (isAccent (shot.getPixelAt (60, 492))) << "same-folder toggle off";
    EXPECT_GT (whiteInk ({ 60, 310, 110, 28 }), 40) << "sample-rate text";
    EXPECT_GT (whiteInk ({ 230, 310, 140, 24 }), 40) << "sample-rate heading";
    EXPECT_GT (whiteInk ({ 90, 518, 290, 20 }), 80) << "normalise caption";
    EXPECT_EQ (a->caption (3).getText(), "Normalise to -6.0 dBFS");

    // The overlay open.
    main->toggleAdvancedOverlay();
    // Fades are advanced to the current time so the snapshot shows the overlay rather than its
    // fade-in.
    a->overlay().advanceFades (juce::Time::getMillisecondCounter());
    shot = main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);
    testsupport::saveArtefact (shot, "options-advanced-overlay.png");
    EXPECT_GT (whiteInk ({ 420, 140, 290, 48 }), 100) << "ADVANCED";
    EXPECT_GT (whiteInk ({ 350, 344, 200, 24 }), 40) << "Append _MONO";
    EXPECT_GT (whiteInk ({ 310, 190, 200, 24 }), 40) << "Correlation threshold";
    // Rows start at y 356 with a 36 px pitch, so 356 + 4 × 36 = 500 probes the fifth row's switch.
    EXPECT_TRUE (isAccent (shot.getPixelAt (324, 356 + 4 * 36))) << "detect clipped on";
    // The panel's sheen lightens its top and its shade darkens its bottom (both over the black
    // terminal panel here).
    EXPECT_GT (shot.getPixelAt (700, 134).getBrightness(), shot.getPixelAt (700, 706).getBrightness() + 0.01f);
    // A faint light outline, over the terminal panel's black on the right edge.
    EXPECT_GT (shot.getPixelAt (851, 420).getBrightness(), shot.getPixelAt (854, 420).getBrightness() + 0.05f);
    // The outline column at x 851 must be brighter than the pixels 3 or 4 px away on either side.
    EXPECT_GT (shot.getPixelAt (851, 420).getBrightness(), shot.getPixelAt (847, 420).getBrightness() + 0.05f);
    // The scrim darkens the window outside the panel.
    EXPECT_LT (shot.getPixelAt (1100, 20).getBrightness(), 0.2f);
}

TEST (ScaledWindow, TheFlashCoversThePressedControlAtAnyInterfaceSize)
{
    settingsFile().deleteFile();
    for (float scale : { 0.75f, 1.5f, 2.0f })
    {
        juce::Component surface;
        // The surface is the design size times the scale; at 0.75 that is 846 × 630, and at 1.5 it
        // is 1692 × 1260.
        surface.setSize (juce::roundToInt (1128 * scale), juce::roundToInt (840 * scale));
        MainComponent main;
        MainComponentTestAccess a { main };
        surface.addAndMakeVisible (main);
        main.setTransform (juce::AffineTransform::scale (scale));
        // The driver is built on the surface, so the clicks pass through the scaling transform
        // just as real input would.
        MouseDriver mouse (surface);

        auto& caption = a.caption (0);
        mouse.click (caption, { 150.0f, 12.0f });
        ASSERT_TRUE (a.flash().isFlashing()) << scale;
        // Flash bounds stay in the window's own unscaled coordinates: the caption's area inset by
        // 0.5 at every scale.
        EXPECT_EQ (a.flash().getFlashBounds(), main.getLocalArea (&caption, caption.getLocalBounds()).toFloat().reduced (0.5f)) << scale;

        // On screen the white covers the caption's middle and stops at its edges.
        auto shot = surface.createComponentSnapshot (surface.getLocalBounds(), true, 1.0f);
        auto onScreen = surface.getLocalArea (&caption, caption.getLocalBounds());
        // The inside probe sits 4 scaled pixels within the caption's right edge; the outside probe
        // sits 8 scaled pixels beyond it.
        auto inside = shot.getPixelAt (onScreen.getRight() - juce::roundToInt (4 * scale), onScreen.getCentreY());
        auto outside = shot.getPixelAt (onScreen.getRight() + juce::roundToInt (8 * scale), onScreen.getCentreY());
        EXPECT_GT (inside.getBrightness(), 0.7f) << scale;
        EXPECT_LT (outside.getBrightness(), 0.5f) << scale;
        // A short pump before the next scale builds a fresh window.
        mouseDriving::pumpFor (20);
    }
    // The file is removed so options saved here do not leak into later tests.
    settingsFile().deleteFile();
}
