// The window's hover, click-flash and fade animations: the curves as functions of elapsed time,
// the animators driven by those curves, the hover and flash targets and the flash shapes.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/AlphaFadeInAnimator.h"
#include "mainwindow/ClickFlashOverlay.h"
#include "mainwindow/DropZoneComponent.h"
#include "mainwindow/HoverAnimator.h"
#include "mainwindow/HoverTargets.h"
#include "mainwindow/HoverToggleLabel.h"
#include "uikit/AnimationCurves.h"
#include "uikit/ComponentNames.h"
#include "uikit/ControlStyle.h"

#include "support/MouseDriving.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Tamvox::ui;

namespace
{
// White at alpha 0.8, allowing for the rounding of premultiplied pixels.
bool isFlashWhite (juce::Colour c)
{
    // 0xcc is 204, the byte for 0.8 of 255. After premultiplication the colour channels can land a
    // few steps below 0xff, so only a floor is checked for them.
    return c.getAlpha() == 0xcc && c.getRed() >= 0xf8 && c.getGreen() >= 0xf8 && c.getBlue() >= 0xf8;
}

// Reads the hover level that the animator keeps in the component's properties. The value -1 tells
// an unset property apart from a real level of 0.
double hoverOf (juce::Component& c)
{
    auto* v = c.getProperties().getVarPointer (hoverAmountProperty);
    return v == nullptr ? -1.0 : (double) *v;
}
}   // namespace

//==============================================================================
TEST (AnimationCurves, HoverLevelEasesOver250Milliseconds)
{
    struct Case
    {
        float from, to;
        juce::uint32 elapsed;
        float expected;
    };
    // Expected levels follow smoothstep s(t) = 3t² - 2t³ of elapsed / 250, scaled between from and
    // to. At 200 ms, s(0.8) = 1.92 - 1.024 = 0.896. For the last case, 0.4 + 0.6 × s(0.5) = 0.7.
    const Case cases[] = {
        { 0.0f, 1.0f, 0, 0.0f },
        { 0.0f, 1.0f, 25, 0.028f },   // s(0.1) = 0.028
        { 0.0f, 1.0f, 125, 0.5f },
        { 0.0f, 1.0f, 200, 0.896f },   // s(0.8)
        { 0.0f, 1.0f, 250, 1.0f },
        { 0.0f, 1.0f, 100000, 1.0f },   // a late tick ends exactly at the target
        { 1.0f, 0.0f, 125, 0.5f },
        { 0.352f, 0.0f, 0, 0.352f },   // a reversal starts from the level reached
        { 0.352f, 0.0f, 250, 0.0f },
        { 0.4f, 1.0f, 125, 0.7f },
    };
    for (auto& c : cases)
        EXPECT_NEAR (animation::hoverLevelAt (c.from, c.to, c.elapsed), c.expected, 1.0e-4)
            << c.from << " -> " << c.to << " after " << c.elapsed << " ms";
}

TEST (AnimationCurves, FlashFadesOutAndFadeInRoundsToAlphaSteps)
{
    struct Case
    {
        juce::uint32 elapsed;
        float flash, fadeIn;
    };
    // flash is 1 - s(t), and fadeIn is s(t) rounded to a whole byte over 255. At 25 ms that gives
    // 1 - 0.028 = 0.972, and 0.028 × 255 = 7.14 rounds to 7.
    const Case cases[] = {
        { 0, 1.0f, 0.0f },
        { 25, 0.972f, 7.0f / 255.0f },      // s(0.1) = 0.028 -> byte 7
        { 125, 0.5f, 128.0f / 255.0f },     // 127.5 rounds up
        { 200, 0.104f, 228.0f / 255.0f },   // s(0.8) = 0.896 -> byte 228
        { 250, 0.0f, 1.0f },
        { 5000, 0.0f, 1.0f },
    };
    for (auto& c : cases)
    {
        EXPECT_NEAR (animation::flashIntensityAt (c.elapsed), c.flash, 1.0e-4) << c.elapsed;
        EXPECT_NEAR (animation::fadeInAlphaAt (c.elapsed, 250), c.fadeIn, 1.0e-6) << c.elapsed;
    }

    // The counter wraps after 49 days; elapsed time is taken unsigned across the wrap.
    EXPECT_EQ (animation::elapsedMs (0xfffffff0u, 0x10u), 0x20u);
    // A zero duration gives full alpha at once, for any elapsed time.
    EXPECT_FLOAT_EQ (animation::fadeInAlphaAt (10, 0), 1.0f);
}

TEST (AnimationCurves, LinearAndEasedStepsForEveryControl)
{
    struct Case
    {
        double t, linear, eased;
    };
    // At t = 0.25 the eased step is 3 × 0.0625 - 2 × 0.015625 = 0.15625. linear does not limit t,
    // so -0.5 and 2.0 come back unchanged, while eased holds them at 0 and 1.
    const Case cases[] = {
        { -0.5, -0.5, 0.0 },   // smoothstep limits its argument first
        { 0.0, 0.0, 0.0 },
        { 0.25, 0.25, 0.15625 },
        { 0.5, 0.5, 0.5 },
        { 1.0, 1.0, 1.0 },
        { 2.0, 2.0, 1.0 },
    };
    for (auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (animation::linear (0.0, 1.0, c.t), c.linear) << c.t;
        EXPECT_DOUBLE_EQ (animation::eased (0.0, 1.0, c.t), c.eased) << c.t;
        // With the ends swapped the float overload must give the mirror value, 1 minus the eased
        // step.
        EXPECT_FLOAT_EQ (animation::eased (1.0f, 0.0f, (float) c.t), (float) (1.0 - c.eased)) << c.t;
    }

    // The high-resolution progress of the scale surface: limited to 0..1 at both ends.
    EXPECT_DOUBLE_EQ (animation::progressOf (-5.0, 250.0), 0.0);
    EXPECT_DOUBLE_EQ (animation::progressOf (125.0, 250.0), 0.5);
    EXPECT_DOUBLE_EQ (animation::progressOf (400.0, 250.0), 1.0);
    // A zero duration reports complete progress rather than a fraction.
    EXPECT_DOUBLE_EQ (animation::progressOf (10.0, 0.0), 1.0);
}

//==============================================================================
TEST (HoverAnimator, ReversesFromTheLevelReachedAndForgetsDeletedControls)
{
    HoverAnimator animator;
    juce::Component control;

    // Without the property and without the mouse over it, a control starts at 0.
    auto start = juce::Time::getMillisecondCounter();
    // The level starts from the control's stored property, which is absent here, so it reads 0
    // until the first advance.
    animator.animateTo (&control, 1.0f, start);
    EXPECT_DOUBLE_EQ (hoverOf (control), 0.0);
    EXPECT_TRUE (animator.isAnimating());

    // 100 ms is t = 0.4, and s(0.4) = 0.48 - 0.128 = 0.352. That is the level the curve cases use
    // for a reversal.
    animator.advance (start + 100);
    auto reached = hoverOf (control);
    EXPECT_NEAR (reached, animation::hoverLevelAt (0.0f, 1.0f, 100), 0.03);

    // Leaving within 100 ms turns back from there, not from 0 or 1.
    animator.animateTo (&control, 0.0f, start + 100);
    EXPECT_DOUBLE_EQ (hoverOf (control), reached);
    // start + 350 is a full 250 ms after the reversal at start + 100, so the level reaches 0 and
    // the animator goes idle.
    animator.advance (start + 350);
    EXPECT_DOUBLE_EQ (hoverOf (control), 0.0);
    EXPECT_FALSE (animator.isAnimating());

    // Targets are limited to 0..1; the timer itself brings a level to its end.
    animator.animateTo (&control, 7.0f, juce::Time::getMillisecondCounter());
    // Nothing calls advance here, so only the animator's own timer can end this animation, and the
    // target of 7 must settle at 1.
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return ! animator.isAnimating(); },
                                          30000));
    EXPECT_DOUBLE_EQ (hoverOf (control), 1.0);

    // A control deleted while it animates is dropped.
    auto doomed = std::make_unique<juce::Component>();
    // The component is animated and then deleted. The next advance must notice that it is gone and
    // stop animating.
    animator.animateTo (doomed.get(), 1.0f, start);
    doomed.reset();
    animator.advance (start + 10);
    EXPECT_FALSE (animator.isAnimating());
}

TEST (ClickFlashOverlay, FlashesWhiteAndFadesOut)
{
    ClickFlashOverlay overlay;
    overlay.setBounds (0, 0, 200, 100);
    bool clicks = true, childClicks = true;
    // With both flags false, clicks pass through to the controls beneath. The overlay is also
    // transparent, so before any flash it shows nothing.
    overlay.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    EXPECT_FALSE (overlay.isOpaque());

    auto snapshot = [&]
    { return overlay.createComponentSnapshot (overlay.getLocalBounds(), false, 1.0f); };
    EXPECT_EQ (snapshot().getPixelAt (50, 50).getAlpha(), 0);

    // At the press: white at 0.8 inside the rounded rectangle, nothing in its cut corner. The
    // times are made up: the flash follows the time it is given, never the clock.
    const juce::uint32 start = 1000;
    overlay.triggerClickFlash ({ 10.0f, 10.0f, 100.0f, 50.0f }, 12.0f, start);
    auto image = snapshot();
    // (50, 30) lies inside the rectangle spanning 10..110 by 10..60. (10, 10) is its exact corner,
    // cut away by the 12 px radius. (150, 30) lies outside the rectangle.
    EXPECT_TRUE (isFlashWhite (image.getPixelAt (50, 30)));
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 30).getAlpha(), 0);

    // Half way the intensity is 0.5, so alpha 0.4.
    overlay.advance (start + 125);
    EXPECT_FLOAT_EQ (overlay.getIntensity(), 0.5f);
    // 0.8 × 0.5 × 255 = 102, with one step allowed for rounding.
    EXPECT_NEAR (snapshot().getPixelAt (50, 30).getAlpha(), 102, 1);

    // A plain rectangle fills its corner too.
    overlay.triggerClickFlash ({ 10.0f, 10.0f, 100.0f, 50.0f }, 0.0f, start + 200);
    EXPECT_TRUE (isFlashWhite (snapshot().getPixelAt (10, 10)));

    // start + 450 is 250 ms after the second trigger, the point at which that flash has fully
    // faded.
    overlay.advance (start + 450);
    EXPECT_EQ (overlay.getIntensity(), 0.0f);
    EXPECT_FALSE (overlay.isFlashing());
    EXPECT_EQ (snapshot().getPixelAt (50, 30).getAlpha(), 0);
}

TEST (AlphaFadeInAnimator, FadesInOverItsDuration)
{
    AlphaFadeInAnimator fade;
    EXPECT_EQ (fade.getDurationMs(), 250);

    juce::Component c;
    c.setVisible (false);
    const juce::uint32 start = 1000;
    // fadeIn makes the hidden component visible and sets its alpha to 0 before any advance.
    fade.fadeIn (c, start);
    EXPECT_TRUE (c.isVisible());
    EXPECT_EQ (c.getAlpha(), 0.0f);

    fade.advance (start + 125);
    EXPECT_NEAR (c.getAlpha(), 0.5f, 0.05f);
    fade.advance (start + 1000);
    EXPECT_EQ (c.getAlpha(), 1.0f);
    EXPECT_FALSE (fade.isFading());

    // Through the timer, in real time, with a deleted component stopping it.
    c.setAlpha (0.0f);
    auto t0 = juce::Time::getMillisecondCounter();
    fade.fadeIn (c, t0);
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return ! fade.isFading(); },
                                          30000));
    // At least 240 ms of the 250 ms duration must pass before the timer-driven fade reports done.
    EXPECT_GE (juce::Time::getMillisecondCounter() - t0, 240u);
    EXPECT_EQ (c.getAlpha(), 1.0f);

    auto doomed = std::make_unique<juce::Component>();
    fade.fadeIn (*doomed, start);
    doomed.reset();
    // Advancing after the component is deleted ends the fade and clears the stored pointer, which
    // getComponent confirms.
    fade.advance (start);
    EXPECT_FALSE (fade.isFading());
    EXPECT_EQ (fade.getComponent(), nullptr);
}

//==============================================================================
TEST (HoverTargets, FindsTheControlThatReacts)
{
    juce::Component root, panel, disabledPanel;
    root.setBounds (0, 0, 400, 400);
    root.addAndMakeVisible (panel);
    root.addAndMakeVisible (disabledPanel);
    // Disabling the panel makes everything added to it count as disabled, buttonInDisabled
    // included.
    disabledPanel.setEnabled (false);

    juce::ComboBox box;
    juce::TextButton button, buttonInDisabled;
    juce::ToggleButton toggle;
    juce::Slider normalise, advanced;
    normalise.setName (names::normaliseTargetSlider);
    juce::TextEditor normaliseBox, editor;
    normaliseBox.setName (names::normaliseTargetBox);
    juce::Label clickable, passive;
    passive.setInterceptsMouseClicks (false, false);
    HoverToggleLabel caption, advancedCaption;
    // This caption carries a flash shape set by setFlashShape, and the cases still expect it to be
    // found as a hover target.
    setFlashShape (advancedCaption, { 0.0f, 1.5f });
    juce::Component plain, plainChild;
    juce::TextButton disabledButton;
    disabledButton.setEnabled (false);
    DropZoneComponent dropZone;

    for (auto* c : std::initializer_list<juce::Component*> { &box, &button, &toggle, &normalise, &advanced, &normaliseBox,
                                                             &editor, &clickable, &passive, &caption, &advancedCaption,
                                                             &plain, &disabledButton, &dropZone })
        panel.addAndMakeVisible (c);
    plain.addAndMakeVisible (plainChild);
    disabledPanel.addAndMakeVisible (buttonInDisabled);

    // The combo box's own text label, and a clickable label inside a button.
    box.setBounds (0, 0, 100, 30);
    // The combo box's first child is its text label, which the cases expect to resolve to the box
    // itself.
    auto* boxText = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (boxText, nullptr);
    juce::Label labelInButton;
    button.addAndMakeVisible (labelInButton);
    juce::Label passiveInClickable;
    passiveInClickable.setInterceptsMouseClicks (false, false);
    clickable.addAndMakeVisible (passiveInClickable);

    struct Case
    {
        const char* what;
        juce::Component* event;
        juce::Component* expected;
    };
    // Each case pairs the component under the mouse with the control that should react. Children
    // of the drop zone and the combo box resolve to their owner. A label that ignores clicks
    // passes on to its clickable parent. The named normalise slider and box, plain components,
    // disabled controls, the root and null all give nothing.
    const Case cases[] = {
        { "drop zone", &dropZone, &dropZone },
        { "drop zone hint", &dropZone.hintLabel, &dropZone },
        { "drop zone top line", &dropZone.topLine, &dropZone },
        { "combo box", &box, &box },
        { "combo box text", boxText, &box },
        { "button", &button, &button },
        { "toggle", &toggle, &toggle },
        { "label inside a button", &labelInButton, &labelInButton },
        { "advanced slider", &advanced, &advanced },
        { "normalise slider: nothing", &normalise, nullptr },
        { "text editor", &editor, &editor },
        { "normalise box: nothing", &normaliseBox, nullptr },
        { "clickable label", &clickable, &clickable },
        { "passive label: its parent", &passiveInClickable, &clickable },
        { "passive label on a panel", &passive, nullptr },
        { "caption", &caption, &caption },
        { "advanced caption", &advancedCaption, &advancedCaption },
        { "plain component", &plainChild, nullptr },
        { "disabled button", &disabledButton, nullptr },
        { "button in a disabled panel", &buttonInDisabled, nullptr },
        { "the window itself", &root, nullptr },
        { "no component", nullptr, nullptr },
    };
    for (auto& c : cases)
        EXPECT_EQ (findHoverTarget (c.event, &root), c.expected) << c.what;

    // A disabled control hands the event to its enabled ancestors.
    juce::TextButton outer;
    juce::Label inner;
    panel.addAndMakeVisible (outer);
    outer.addAndMakeVisible (inner);
    inner.setEnabled (false);
    EXPECT_EQ (findHoverTarget (&inner, &root), &outer);
}

TEST (HoverTargets, FlashShapeFollowsTheKindOfControl)
{
    juce::ComboBox box;
    juce::ToggleButton toggle;
    HoverToggleLabel caption, advancedCaption;
    // The overlay gives its captions the square flash of a plain label.
    setFlashShape (advancedCaption, { 0.0f, 1.5f });
    juce::TextButton start, showFolder, close, saveLog, other;
    setButtonStyle (start, ButtonStyle::outlined);
    setButtonStyle (showFolder, ButtonStyle::outlined);
    setButtonStyle (close, ButtonStyle::quietFill);
    setButtonStyle (saveLog, ButtonStyle::quietFill);
    juce::Label label;
    juce::TextEditor editor;
    DropZoneComponent dropZone;

    struct Case
    {
        const char* what;
        juce::Component* target;
        float radius, inset;
    };
    // Outlined and quiet-fill buttons, toggles and the drop zone take radius 12. The combo box and
    // an unstyled button take 6. The caption takes 6 with a 0.5 inset. Labels, editors and a
    // caption given a shape by setFlashShape are square.
    const Case cases[] = {
        { "drop zone", &dropZone, 12.0f, 1.5f },
        { "caption", &caption, 6.0f, 0.5f },
        { "toggle", &toggle, 12.0f, 1.5f },
        { "combo box", &box, 6.0f, 1.5f },
        { "START", &start, 12.0f, 1.5f },
        { "SHOW FOLDER", &showFolder, 12.0f, 1.5f },
        { "CLOSE", &close, 12.0f, 1.5f },
        { "SAVE LOG", &saveLog, 12.0f, 1.5f },
        { "other button", &other, 6.0f, 1.5f },
        { "advanced caption: square", &advancedCaption, 0.0f, 1.5f },
        { "label", &label, 0.0f, 1.5f },
        { "text editor", &editor, 0.0f, 1.5f },
    };
    for (auto& c : cases)
    {
        auto shape = flashShapeFor (*c.target);
        EXPECT_EQ (shape.cornerRadius, c.radius) << c.what;
        EXPECT_EQ (shape.inset, c.inset) << c.what;
    }

    // The inset comes off every side: 48 + 1.5 = 49.5 and 600 + 1.5 = 601.5 for the origin, and
    // 144 - 2 × 1.5 = 141 and 48 - 3 = 45 for the size.
    EXPECT_EQ (flashRectangle ({ 48, 600, 144, 48 }, 1.5f), juce::Rectangle<float> (49.5f, 601.5f, 141.0f, 45.0f));
    // A box smaller than twice the inset still has its origin shifted. Its size stops at 0 instead
    // of going negative (2 - 3 and 1 - 3).
    EXPECT_EQ (flashRectangle ({ 10, 10, 2, 1 }, 1.5f), juce::Rectangle<float> (11.5f, 11.5f, 0.0f, 0.0f));
}
