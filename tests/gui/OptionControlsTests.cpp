// The option controls' own classes: the fine-drag slider measured in pixels, the toggle captions,
// the combo-box items, and the advanced settings overlay on its own.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/AdvancedOverlayComponent.h"
#include "mainwindow/HoverToggleLabel.h"
#include "mainwindow/OptionItems.h"
#include "mainwindow/TamFineSlider.h"
#include "uikit/ComponentNames.h"
#include "uikit/TamLookAndFeel.h"

#include "support/MouseDriving.h"

#include <gtest/gtest.h>

using namespace Tamvox::ui;
using mouseDriving::MouseDriver;

namespace
{
// The call runs once during static initialisation of this file, before any test body builds a
// component.
const bool standalone = mouseDriving::runAsStandaloneApplication();

// A window-sized host on the desktop with the product look-and-feel.
struct Host : public juce::Component
{
    // The member look-and-feel is constructed before this body runs, so its address is valid to
    // install. Child components without their own look-and-feel use the parent's.
    Host()
    {
        setLookAndFeel (&laf);
        // 1128 by 840 is the canvas the overlay layout is checked against. A centred 576 by 592
        // panel lands at x (1128 − 576) / 2 = 276 and y (840 − 592) / 2 = 124.
        setBounds (0, 0, 1128, 840);
    }
    ~Host() override
    {
        // Members are destroyed after this body, so the host drops its pointer to laf before laf
        // goes away.
        setLookAndFeel (nullptr);
    }
    TamLookAndFeel laf;
};

// Modifier sets handed to the mouse driver for Shift-drags and Alt-clicks.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
}   // namespace

//==============================================================================
TEST (OptionItems, EveryItemStartsWithFiveSpaces)
{
    // Pairs a fill function with the texts it must produce, listed in ID order without the
    // padding.
    struct Case
    {
        void (*fill) (juce::ComboBox&);
        juce::StringArray texts;
    };
    const Case cases[] = {
        { optionItems::fillSampleRateBox, { "Preserve", "44.1k", "48k", "88.2k", "96k", "192k" } },
        { optionItems::fillBitDepthBox, { "Preserve", "16-bit", "24-bit", "32-bit float" } },
    };
    for (auto& c : cases)
    {
        juce::ComboBox box;
        // A stale item with an unrelated ID goes in first. The count check below passes only if
        // the fill function clears the box before adding its own items.
        box.addItem ("left over", 99);
        c.fill (box);
        ASSERT_EQ (box.getNumItems(), c.texts.size());
        for (int i = 0; i < c.texts.size(); ++i)
        {
            // IDs are assigned 1, 2, 3… in list order, so index i carries ID i + 1; ComboBox
            // treats ID 0 as no selection.
            EXPECT_EQ (box.getItemId (i), i + 1);
            EXPECT_EQ (box.getItemText (i), "     " + c.texts[i]);
        }
        // After filling, the first item, Preserve, is selected.
        EXPECT_EQ (box.getSelectedId(), 1);
        EXPECT_EQ (box.getText(), "     Preserve");
    }
}

TEST (OptionItems, EachItemCarriesTheValueTheSnapshotTakes)
{
    // The snapshot reads the selected ID's value, never the text shown; an ID of no item (none
    // selected) keeps each file's rate and depth.
    struct Case
    {
        // Bound to a static list, so the reference outlives every case.
        const std::vector<optionItems::Item>& items;
        // The index is the item ID. With six sample-rate items there are eight entries: ID 0, then
        // IDs 1 to 6, then ID 7, which is past the end. So ID 3 maps to 48000, and IDs 0, 1
        // (Preserve) and 7 map to 0.
        std::vector<int> valuesById;   // ID 0 up to one past the last item
    };
    const Case cases[] = {
        { optionItems::sampleRates, { 0, 0, 44100, 48000, 88200, 96000, 192000, 0 } },
        { optionItems::bitDepths, { 0, 0, 16, 24, 32, 0 } },
    };
    for (auto& c : cases)
    {
        // Guards the layout of valuesById: item count plus a slot for ID 0 and one past the end.
        ASSERT_EQ (c.items.size() + 2, c.valuesById.size());
        // Starting at −1 also checks that a negative ID yields 0 rather than indexing the list.
        for (int id = -1; id < (int) c.valuesById.size(); ++id)
            EXPECT_EQ (optionItems::valueOf (c.items, id), id < 0 ? 0 : c.valuesById[(size_t) id]) << id;
    }
}

//==============================================================================
TEST (TamFineSlider, DragSpansTheRangeOver500PixelsOr2000WithShift)
{
    Host host;
    TamFineSlider slider;
    slider.setName (names::normaliseTargetSlider);
    slider.configureAsWindowSlider();
    // A span of 24 with a 0.1 step. At 500 px per full range, one pixel moves 0.048; with Shift
    // (2000 px), it moves 0.012.
    slider.setRange (-24.0, 0.0, 0.1);
    host.addAndMakeVisible (slider);
    // The slider is only 348 px wide, so the 500 px scale is clearly independent of its width.
    slider.setBounds (42, 536, 348, 60);
    MouseDriver mouse (host);

    // Without snapping, a press anywhere leaves the value alone and only the drag distance counts.
    EXPECT_FALSE (slider.getSliderSnapsToMousePosition());
    EXPECT_EQ (slider.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);

    struct Case
    {
        const char* what;
        double from;
        float pixels;
        juce::ModifierKeys mods;
        double expected;
    };
    // Worked from the scales above: 250 px × 0.048 = 12, giving −12; with Shift, 250 × 0.012 = 3,
    // giving −21; 100 px left from −3 is −4.8, giving −7.8; 900 px would add 43.2, which the range
    // clamps to 0.
    const Case cases[] = {
        { "250 px right", -24.0, 250.0f, {}, -12.0 },
        { "250 px right with Shift", -24.0, 250.0f, shift, -21.0 },
        { "100 px left", -3.0, -100.0f, {}, -7.8 },
        { "a click without movement", -17.3, 0.0f, {}, -17.3 },
        { "beyond the end", -24.0, 900.0f, {}, 0.0 },
    };
    for (auto& c : cases)
    {
        // Set without notification so the starting value fires no callback.
        slider.setValue (c.from, juce::dontSendNotification);
        // Pressing far from the thumb does not make the value jump to the pointer.
        juce::Point<float> start (60.0f, 30.0f);
        mouse.down (slider, start, c.mods);
        // Dragging in two steps checks that the result depends on the total offset from the press,
        // not on how the movement is split.
        mouse.drag (slider, start + juce::Point<float> (c.pixels * 0.5f, 0.0f), c.mods);
        mouse.drag (slider, start + juce::Point<float> (c.pixels, 0.0f), c.mods);
        mouse.up (slider, start + juce::Point<float> (c.pixels, 0.0f), c.mods);
        // A tight tolerance works because every result lands on a 0.1 step.
        EXPECT_NEAR (slider.getValue(), c.expected, 1.0e-9) << c.what;
    }

    // Shift pressed during a drag applies from the next drag event on, measured from the press.
    slider.setValue (-24.0, juce::dontSendNotification);
    mouse.down (slider, { 60.0f, 30.0f });
    // 250 px at the plain rate: −24 + 12.
    mouse.drag (slider, { 310.0f, 30.0f });
    EXPECT_NEAR (slider.getValue(), -12.0, 1.0e-9);
    mouse.drag (slider, { 311.0f, 30.0f }, shift);   // a drag event needs movement; 251 px snaps to the same step
    // Shift now applies to the whole 251 px offset from the press at x 60. 251 × 0.012 = 3.012
    // snaps to 3, giving −21, not a mix of the two rates.
    EXPECT_NEAR (slider.getValue(), -21.0, 1.0e-9);
    mouse.up (slider, { 311.0f, 30.0f }, shift);

    // A disabled slider, or one inside a disabled parent, does not move.
    for (auto* disabled : std::initializer_list<juce::Component*> { &slider, &host })
    {
        // The first pass disables the slider itself; the second disables only its parent.
        disabled->setEnabled (false);
        slider.setValue (-24.0, juce::dontSendNotification);
        mouse.down (slider, { 60.0f, 30.0f });
        mouse.drag (slider, { 310.0f, 30.0f });
        mouse.up (slider, { 310.0f, 30.0f });
        // A double-click is tried as well, so no mouse path may move a disabled slider.
        mouse.doubleClick (slider, { 60.0f, 30.0f });
        EXPECT_EQ (slider.getValue(), -24.0);
        // Re-enabling here keeps the second pass a test of the parent alone and leaves both
        // enabled for teardown.
        disabled->setEnabled (true);
    }
}

//==============================================================================
TEST (HoverToggleLabel, AClickWithoutDragTogglesItsSwitchOnce)
{
    Host host;
    juce::ToggleButton toggle;
    HoverToggleLabel caption;
    // Links the caption to the switch it drives and sets its text.
    hoverCaption::configure (caption, toggle, "Add sequential number prefix");
    host.addAndMakeVisible (toggle);
    host.addAndMakeVisible (caption);
    toggle.setBounds (48, 408, 24, 24);
    caption.setBounds (84, 408, 300, 24);
    int clicks = 0;
    // Counts every click the switch delivers, posted or direct.
    toggle.onClick = [&]
    { ++clicks; };
    MouseDriver mouse (host);

    EXPECT_EQ (caption.attachedToggle, &toggle);
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (caption.getJustificationType(), juce::Justification::centredLeft);

    // The click is posted: the switch flips a moment later, once.
    mouse.click (caption);
    // Straight after the click the switch has not flipped, because its click arrives later through
    // the message queue.
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return clicks > 0; }));
    // Flushes anything else still queued, so a second, duplicate toggle would show up in the
    // checks below.
    mouseDriving::handlePostedMessages();
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (clicks, 1);

    // Press, drag and release: nothing.
    mouse.down (caption, { 20.0f, 12.0f });
    // A 60 px move between press and release turns the gesture into a drag, which must not toggle.
    mouse.drag (caption, { 80.0f, 12.0f });
    mouse.up (caption, { 80.0f, 12.0f });
    mouseDriving::handlePostedMessages();
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (clicks, 1);

    // The caption of a disabled switch: the switch ignores the click.
    toggle.setEnabled (false);
    mouse.click (caption);
    mouseDriving::handlePostedMessages();
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (clicks, 1);
}

TEST (HoverToggleLabel, PaintsItsHighlightFromTheHoverLevel)
{
    Host host;
    juce::ToggleButton toggle;
    HoverToggleLabel caption;
    hoverCaption::configure (caption, toggle, "Skip");
    host.addAndMakeVisible (caption);
    caption.setBounds (0, 0, 300, 24);

    // A point right of the text, inside the rounded highlight.
    auto alphaAt = [&]
    { return caption.createComponentSnapshot (caption.getLocalBounds(), false, 1.0f).getPixelAt (280, 12).getAlpha(); };

    EXPECT_EQ (alphaAt(), 0);
    // With no hover-level property set, the hovered flag alone drives the highlight, painted at
    // about 77 of 255.
    caption.hovered = true;   // no level yet: the mouse decides
    EXPECT_NEAR (alphaAt(), 77, 1);
    caption.getProperties().set (hoverAmountProperty, 0.5);
    // The level scales the highlight linearly: 77 × 0.5 ≈ 38.
    EXPECT_NEAR (alphaAt(), 38, 1);
    // An explicit level of 0 wins over the hovered flag.
    caption.getProperties().set (hoverAmountProperty, 0.0);
    EXPECT_EQ (alphaAt(), 0);
}

//==============================================================================
namespace
{
// The overlay over a window-sized host, with its four sliders set up as the window sets them up.
struct OverlayFixture : public ::testing::Test
{
    OverlayFixture()
    {
        for (int i = 0; i < 4; ++i)
        {
            // Each slider gets its label, name, range and default from the overlay's own setup,
            // then the window-wide drag behaviour on top.
            AdvancedOverlayComponent::configureSlider ((AdvancedOverlayComponent::SliderIndex) i, labels[(size_t) i], sliders[(size_t) i]);
            sliders[(size_t) i].configureAsWindowSlider();
            // i is captured by value so each callback counts changes for its own slider.
            sliders[(size_t) i].onValueChange = [this, i]
            { ++valueChanges[(size_t) i]; };
        }
        overlay.onOptionChanged = [this]
        { ++optionChanges; };
        host.addAndMakeVisible (overlay);
        overlay.setBounds (host.getLocalBounds());
        overlay.setVisible (true);
        // The sliders' initial values are announced asynchronously; let that pass first.
        mouseDriving::handlePostedMessages();
        // Cleared after the flush, so every test counts only the changes it causes.
        valueChanges = {};
    }

    TamFineSlider& slider (AdvancedOverlayComponent::SliderIndex i) { return sliders[(size_t) i]; }

    // Declaration order matters. The labels and sliders exist before the overlay, which takes
    // references to them, and the overlay is destroyed first. The mouse driver is built after the
    // host it drives.
    Host host;
    std::array<juce::Label, 4> labels;
    std::array<TamFineSlider, 4> sliders;
    int closes = 0, optionChanges = 0;
    std::array<int, 4> valueChanges {};
    AdvancedOverlayComponent overlay { labels[0], sliders[0], labels[1], sliders[1], labels[2], sliders[2],
                                       labels[3], sliders[3], [this]
                                       { ++closes; } };
    MouseDriver mouse { host };
};

using Overlay = AdvancedOverlayComponent;
}   // namespace

TEST_F (OverlayFixture, SlidersHaveTheirRangesStepsAndDefaults)
{
    struct Case
    {
        Overlay::SliderIndex which;
        const char* text;
        const char* name;
        double minimum, maximum, interval, initial;
    };
    const Case cases[] = {
        { Overlay::correlation, "Correlation threshold", names::advancedCorrSlider, 0.5, 0.99, 0.0001, 0.99 },
        { Overlay::sideMid, "Mid/Side trigger", names::advancedSideMidSlider, -90.0, -1.0, 0.1, -50.0 },
        { Overlay::chunk, "Chunk seconds", names::advancedChunkSlider, 0.01, 10.0, 0.01, 3.0 },
        { Overlay::pan, "Pan bias", names::advancedPannedMonoSlider, 0.0, 24.0, 1.0, 0.0 },
    };
    for (auto& c : cases)
    {
        auto& s = slider (c.which);
        EXPECT_EQ (labels[(size_t) c.which].getText(), c.text);
        EXPECT_EQ (s.getName(), c.name);
        EXPECT_EQ (s.getMinimum(), c.minimum) << c.name;
        EXPECT_EQ (s.getMaximum(), c.maximum) << c.name;
        EXPECT_EQ (s.getInterval(), c.interval) << c.name;
        EXPECT_EQ (s.getValue(), c.initial) << c.name;
        // A double-click returns each slider to its starting value.
        EXPECT_EQ (s.getDoubleClickReturnValue(), c.initial) << c.name;
        // The overlay adopts the sliders as children even though the fixture owns them.
        EXPECT_EQ (s.getParentComponent(), &overlay);
    }
}

TEST_F (OverlayFixture, LayoutOnTheDesignCanvas)
{
    EXPECT_EQ (overlay.getPanelBounds(), juce::Rectangle<int> (276, 124, 576, 592));
    // Offsets are from the panel: x 308 is 32 px in from 276, and y 190 is 66 px below 124.
    EXPECT_EQ (labels[0].getBounds(), juce::Rectangle<int> (308, 190, 204, 24));
    EXPECT_EQ (slider (Overlay::pan).getBounds(), juce::Rectangle<int> (512, 292, 308, 36));
    EXPECT_EQ (overlay.getValueLabel (Overlay::correlation).getBounds(), juce::Rectangle<int> (470, 184, 58, 36));
    EXPECT_EQ (overlay.getValueLabel (Overlay::chunk).getBounds(), juce::Rectangle<int> (446, 256, 82, 36));
    EXPECT_EQ (overlay.closeButton.getBounds(), juce::Rectangle<int> (508, 668, 112, 32));
    EXPECT_EQ (overlay.closeButton.getName(), names::advancedCloseButton);
    EXPECT_EQ (overlay.closeButton.getButtonText(), "CLOSE");

    // The switches from top to bottom, with their captions and initial states.
    struct Row
    {
        juce::ToggleButton& toggle;
        juce::Label& caption;
        const char* text;
        bool initial;
    };
    const Row rows[] = {
        { overlay.appendMono, overlay.appendMonoCaption, "Append _MONO", false },
        { overlay.joinLRMonoPairs, overlay.joinLRMonoPairsCaption, "Join L/R mono pairs", false },
        { overlay.stripSilentStereoSide, overlay.stripSilentStereoSideCaption, "Strip silent stereo side", false },
        { overlay.detectDupEmpty, overlay.detectDupEmptyCaption, "Detect duplicates and empty files", true },
        { overlay.detectClipped, overlay.detectClippedCaption, "Detect clipped files", true },
        { overlay.includeSubfolders, overlay.includeSubfoldersCaption, "Scan and process subfolders", true },
        { overlay.preserveOriginalFormat, overlay.preserveOriginalFormatCaption, "Preserve original format (off: convert to WAV)", true },
    };
    // The first switch row sits 220 px below the panel top at 344. Rows are 36 px apart, so the
    // seventh is at 344 + 6 × 36 = 560.
    int y = 124 + 220;
    for (auto& row : rows)
    {
        // The switch sits 36 px in from the panel edge. Its caption starts 12 px after the
        // switch's right edge at 336.
        EXPECT_EQ (row.toggle.getBounds(), juce::Rectangle<int> (312, y, 24, 24)) << row.text;
        EXPECT_EQ (row.caption.getBounds(), juce::Rectangle<int> (348, y, 472, 24)) << row.text;
        EXPECT_EQ (row.caption.getText(), row.text);
        EXPECT_EQ (row.toggle.getToggleState(), row.initial) << row.text;
        EXPECT_FALSE (row.toggle.getWantsKeyboardFocus());
        y += 36;
    }
    // A minimum scale of 1.0 stops the label from squeezing the longest caption horizontally.
    EXPECT_EQ (overlay.preserveOriginalFormatCaption.getMinimumHorizontalScale(), 1.0f);
}

TEST_F (OverlayFixture, ValueLabelTexts)
{
    struct Case
    {
        Overlay::SliderIndex which;
        double value;
        const char* text;
    };
    // The formats shown: correlation as a rounded percent (0.7351 → 73.51 → 74%), the mid/side
    // trigger as whole dB (−89.6 → −90), chunk length with two decimals, and pan with 0 shown as
    // OFF.
    const Case cases[] = {
        { Overlay::correlation, 0.99, "99%" },
        { Overlay::correlation, 0.5, "50%" },
        { Overlay::correlation, 0.7351, "74%" },
        { Overlay::sideMid, -50.0, "-50dB" },
        { Overlay::sideMid, -1.0, "-1dB" },
        { Overlay::sideMid, -89.6, "-90dB" },
        { Overlay::chunk, 3.0, "3.00s" },
        { Overlay::chunk, 0.01, "0.01s" },
        { Overlay::chunk, 10.0, "10.00s" },
        { Overlay::pan, 0.0, "OFF" },
        { Overlay::pan, 1.0, "1dB" },
        { Overlay::pan, 6.0, "6dB" },
        { Overlay::pan, 24.0, "24dB" },
    };
    for (auto& c : cases)
    {
        // valueText is static, so the text can be checked without any widget.
        EXPECT_EQ (Overlay::valueText (c.which, c.value), c.text);

        // What the label shows when its slider is pressed at that value.
        slider (c.which).setValue (c.value, juce::dontSendNotification);
        // Since a press does not move the value, the label must show exactly the text for the
        // value just set.
        mouse.click (slider (c.which), { 150.0f, 18.0f });
        EXPECT_EQ (overlay.getValueLabel (c.which).getText(), c.text);
    }
}

TEST_F (OverlayFixture, APressFadesTheValueLabelInWithoutChangingTheValue)
{
    auto& s = slider (Overlay::chunk);
    auto& label = overlay.getValueLabel (Overlay::chunk);
    // The value label starts fully transparent.
    EXPECT_EQ (label.getAlpha(), 0.0f);

    mouse.down (s, { 150.0f, 18.0f });
    EXPECT_EQ (s.getValue(), 3.0);
    // The press itself must fire no value-change callback.
    EXPECT_EQ (valueChanges[Overlay::chunk], 0);
    EXPECT_EQ (overlay.getFade (Overlay::chunk).phase, ValueLabelFade::fadingIn);
    EXPECT_TRUE (label.isVisible());
    EXPECT_EQ (label.getText(), "3.00s");

    // Fades in over 250 ms and stays while the slider is held.
    auto start = overlay.getFade (Overlay::chunk).phaseStart;
    overlay.advanceFades (start + 125);
    // Halfway through the 250 ms fade-in the alpha is half, so the fade is linear.
    EXPECT_NEAR (label.getAlpha(), 0.5f, 0.01f);
    overlay.advanceFades (start + 250);
    EXPECT_EQ (overlay.getFade (Overlay::chunk).phase, ValueLabelFade::shown);
    // Even 5 s later the label stays at full alpha while the slider is held.
    overlay.advanceFades (start + 5000);
    EXPECT_EQ (label.getAlpha(), 1.0f);

    // Dragging updates the text.
    mouse.drag (s, { 200.0f, 18.0f });
    EXPECT_EQ (label.getText(), Overlay::valueText (Overlay::chunk, s.getValue()));
    EXPECT_NE (s.getValue(), 3.0);
    mouse.up (s, { 200.0f, 18.0f });
    // Release starts the hold phase rather than fading out at once.
    EXPECT_EQ (overlay.getFade (Overlay::chunk).phase, ValueLabelFade::holding);
}

TEST_F (OverlayFixture, ModifiedClicksResetASliderAndTheLabelHoldsThenFades)
{
    struct Case
    {
        const char* what;
        bool alt;
    };
    for (auto c : { Case { "Alt-click", true }, Case { "double-click", false } })
    {
        auto& s = slider (Overlay::sideMid);
        s.setValue (-20.0, juce::dontSendNotification);
        valueChanges = {};

        if (c.alt)
            mouse.click (s, { 150.0f, 18.0f }, alt);
        else
            mouse.doubleClick (s, { 150.0f, 18.0f });

        // −50 is this slider's default, so both gestures reset to it.
        EXPECT_EQ (s.getValue(), -50.0) << c.what;
        EXPECT_GE (valueChanges[Overlay::sideMid], 1) << c.what;
        auto& fade = overlay.getFade (Overlay::sideMid);
        auto& label = overlay.getValueLabel (Overlay::sideMid);
        EXPECT_EQ (label.getText(), "-50dB");
        EXPECT_EQ (fade.phase, ValueLabelFade::holding) << c.what;   // released: holding at full opacity
        EXPECT_EQ (label.getAlpha(), 1.0f);

        // Holds for 1.5 s after the release, then fades out over 0.5 s.
        auto released = fade.phaseStart;
        overlay.advanceFades (released + 1499);
        EXPECT_EQ (fade.phase, ValueLabelFade::holding);
        // The 1.5 s hold boundary is inclusive: at exactly 1500 ms the phase switches.
        overlay.advanceFades (released + 1500);
        EXPECT_EQ (fade.phase, ValueLabelFade::fadingOut);
        overlay.advanceFades (released + 1750);
        // 250 ms into the 500 ms fade-out gives half alpha.
        EXPECT_NEAR (label.getAlpha(), 0.5f, 0.01f);

        // Pressing again while it fades out fades it back in from where it is.
        mouse.wait (2000);
        mouse.down (s, { 150.0f, 18.0f });
        EXPECT_EQ (fade.phase, ValueLabelFade::fadingIn);
        // The fade-in starts from the current half level instead of from 0, so the label does not
        // flicker.
        EXPECT_NEAR (fade.startLevel, 0.5f, 0.01f);
        EXPECT_NEAR (label.getAlpha(), 0.5f, 0.01f);
        mouse.up (s, { 150.0f, 18.0f });

        auto again = fade.phaseStart;
        // These calls step first to where the fade-out begins and then to where it ends, 500 ms
        // later.
        overlay.advanceFades (again + 1500);
        overlay.advanceFades (again + 2000);
        EXPECT_EQ (fade.phase, ValueLabelFade::hidden);
        EXPECT_FALSE (label.isVisible());
        EXPECT_EQ (label.getAlpha(), 0.0f);
    }
}

TEST_F (OverlayFixture, TheFadeRunsInRealTime)
{
    auto& label = overlay.getValueLabel (Overlay::pan);
    // The real-time check measures from just before the click.
    auto t0 = juce::Time::getMillisecondCounter();
    mouse.click (slider (Overlay::pan), { 150.0f, 18.0f });
    EXPECT_EQ (label.getText(), "OFF");

    // 1.5 s hold and 0.5 s fade-out after the release; the timer then stops.
    // The deadline only catches a fade that never ends: a loaded machine delivers ticks late.
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return ! label.isVisible(); },
                                          30000));
    // The lower bound is 20 ms below the 1500 + 500 ms total. A label that vanishes much sooner
    // fails it.
    EXPECT_GE (juce::Time::getMillisecondCounter() - t0, 1980u);
}

TEST_F (OverlayFixture, ClosesByCloseAndByAClickOutsideThePanel)
{
    // Both points lie outside the panel, which spans x 276 to 852 and y 124 to 716.
    mouse.click (overlay, { 10.0f, 10.0f });
    EXPECT_EQ (closes, 1);
    mouse.click (overlay, { 100.0f, 60.0f });   // where the header button lies beneath
    EXPECT_EQ (closes, 2);

    // Inside the panel away from any control: nothing.
    mouse.click (overlay, { 300.0f, 690.0f });
    mouse.click (overlay, { 560.0f, 140.0f });
    EXPECT_EQ (closes, 2);

    // triggerClick delivers the click asynchronously, so the count is awaited.
    overlay.closeButton.triggerClick();
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return closes == 3; }));
}

TEST_F (OverlayFixture, ASwitchOrItsCaptionReportsOneChange)
{
    // Clicking the switch directly reports its change at once.
    mouse.click (overlay.joinLRMonoPairs);
    EXPECT_TRUE (overlay.joinLRMonoPairs.getToggleState());
    EXPECT_EQ (optionChanges, 1);

    mouse.click (overlay.detectClippedCaption);
    // A caption click goes through the posted toggle, so the change arrives later.
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return optionChanges == 2; }));
    mouseDriving::handlePostedMessages();
    // detectClipped started on, so one toggle turns it off.
    EXPECT_FALSE (overlay.detectClipped.getToggleState());
    EXPECT_EQ (optionChanges, 2);

    mouse.click (overlay.preserveOriginalFormat);
    EXPECT_FALSE (overlay.preserveOriginalFormat.getToggleState());
    EXPECT_EQ (optionChanges, 3);
}

TEST_F (OverlayFixture, ADisabledSliderChangesNothing)
{
    // While a START-launched preflight runs the sliders are disabled: no reset, no drag, no
    // value label, and no change reported.
    for (int i = 0; i < 4; ++i)
    {
        auto which = (Overlay::SliderIndex) i;
        auto& s = slider (which);
        s.setEnabled (false);
        // Starting at the minimum means a rightward drag would raise the value and show up.
        s.setValue (s.getMinimum(), juce::dontSendNotification);
        valueChanges = {};

        mouse.click (s, { 150.0f, 18.0f }, alt);
        mouse.doubleClick (s, { 150.0f, 18.0f });
        mouse.down (s, { 150.0f, 18.0f });
        mouse.drag (s, { 250.0f, 18.0f });
        mouse.up (s, { 250.0f, 18.0f });

        EXPECT_EQ (s.getValue(), s.getMinimum()) << s.getName();
        EXPECT_EQ (valueChanges[(size_t) i], 0) << s.getName();
        // Only fadingIn and shown mean the press brought the label up; the other phases are
        // allowed.
        EXPECT_EQ (overlay.getFade (which).phase == ValueLabelFade::fadingIn || overlay.getFade (which).phase == ValueLabelFade::shown, false) << s.getName();
        EXPECT_EQ (overlay.getValueLabel (which).getAlpha(), 0.0f) << s.getName();
        // Clicks on a disabled slider must not reach the overlay's outside-click close either.
        EXPECT_EQ (closes, 0);
        s.setEnabled (true);
    }
}
