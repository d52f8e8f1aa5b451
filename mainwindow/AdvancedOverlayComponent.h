#pragma once

// The advanced settings overlay: a dark scrim over the whole window with a shadowed panel titled
// "ADVANCED" holding the four analysis sliders (owned by the window, shown and laid out here),
// seven switches, CLOSE and the version line. A pressed slider shows its value in a small label
// that fades in, holds after release and fades out. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/HoverToggleLabel.h"

#include <array>
#include <functional>

/** The fade state of one value label. */
struct ValueLabelFade
{
    enum Phase
    {
        hidden = 0,
        fadingIn = 1,
        shown = 2,
        holding = 3,
        fadingOut = 4
    };

    int phase = hidden;
    juce::uint32 phaseStart = 0;
    float level = 0.0f;
    float startLevel = 0.0f;

    /** Fade-in, hold and fade-out lengths. */
    static constexpr int fadeInMs = 250, holdMs = 1500, fadeOutMs = 500;

    /** Advances the record to the millisecond counter nowMs: fades in over 250 ms from its
        start level, holds 1.5 s after release, fades out over 0.5 s. Returns false when it was
        hidden (nothing to animate).
    */
    bool step (juce::uint32 nowMs);
};

class AdvancedOverlayComponent : public juce::Component, private juce::Timer
{
public:
    /** The four sliders, in the order their labels and fades are kept. */
    enum SliderIndex
    {
        correlation = 0,
        sideMid,
        chunk,
        pan,
        numSliders
    };

    /** Takes the name label and slider of the correlation threshold, the mid/side trigger, the
        chunk length and the pan bias (not owned; they must outlive the overlay) and the close
        callback. Builds the switches hidden with their initial states.
    */
    AdvancedOverlayComponent (juce::Label& corrLabel, juce::Slider& corrSlider,
                              juce::Label& sideMidLabel, juce::Slider& sideMidSlider,
                              juce::Label& chunkLabel, juce::Slider& chunkSlider,
                              juce::Label& panLabel, juce::Slider& panSlider,
                              std::function<void()> onClose);
    ~AdvancedOverlayComponent() override;

    /** Resets a slider on Alt-click or double-click, shows its value label, and closes the
        overlay on a press outside the panel.
    */
    void mouseDown (const juce::MouseEvent&) override;
    /** Keeps the dragged slider's value label up to date. */
    void mouseDrag (const juce::MouseEvent&) override;
    /** Lets the released slider's value label hold, then fade out. */
    void mouseUp (const juce::MouseEvent&) override;
    /** Scrim, shadowed panel and title. */
    void paint (juce::Graphics&) override;
    /** Centres the panel and lays out its rows. */
    void resized() override;

    /** The text a value label shows for a slider's value: "99%", "-50dB", "3.00s", "OFF"/"6dB". */
    static juce::String valueText (SliderIndex which, double value);

    /** The default each slider returns to (also its initial value). */
    static double defaultValue (SliderIndex which);

    /** Gives one of the window's advanced sliders and its name label their text, component
        name, range, step, initial value (announced asynchronously, as a slider does by default)
        and double-click (or Alt-click) return value.
    */
    static void configureSlider (SliderIndex which, juce::Label& nameLabel, juce::Slider& slider);

    /** Called by CLOSE and a click outside the panel. */
    std::function<void()> onClose;
    /** Called after any switch changed. */
    std::function<void()> onOptionChanged;

    juce::TextButton closeButton;

private:
    // The window's name labels and sliders, not owned.
    juce::Label& corrLabel;
    juce::Slider& corrSlider;
    juce::Label& sideMidLabel;
    juce::Slider& sideMidSlider;
    juce::Label& chunkLabel;
    juce::Slider& chunkSlider;
    juce::Label& panLabel;
    juce::Slider& panSlider;

public:
    // The seven switches, in member order, each with its caption.
    juce::ToggleButton preserveOriginalFormat;
    HoverToggleLabel preserveOriginalFormatCaption;
    juce::ToggleButton appendMono;
    HoverToggleLabel appendMonoCaption;
    juce::ToggleButton detectDupEmpty;
    HoverToggleLabel detectDupEmptyCaption;
    juce::ToggleButton detectClipped;
    HoverToggleLabel detectClippedCaption;
    juce::ToggleButton includeSubfolders;
    HoverToggleLabel includeSubfoldersCaption;
    juce::ToggleButton joinLRMonoPairs;
    HoverToggleLabel joinLRMonoPairsCaption;
    juce::ToggleButton stripSilentStereoSide;
    HoverToggleLabel stripSilentStereoSideCaption;

    /** The seven switches and their captions, in member order. */
    std::array<juce::ToggleButton*, 7> switches();
    std::array<juce::Label*, 7> switchCaptions();

    /** A slider's value label and its fade record, for the window's tests. */
    const juce::Label& getValueLabel (SliderIndex which) const { return valueLabels[(size_t) which]; }
    const ValueLabelFade& getFade (SliderIndex which) const { return fades[(size_t) which]; }
    /** The panel's bounds, set by resized. */
    juce::Rectangle<int> getPanelBounds() const { return panelBounds; }

    /** One step of the value-label fades at the millisecond counter nowMs; the timer calls it
        with the current time.
    */
    void advanceFades (juce::uint32 nowMs);

private:
    void timerCallback() override;

    /** The slider the event's component is or lies inside, or numSliders. */
    SliderIndex sliderOf (const juce::MouseEvent&) const;
    void updateValueText (SliderIndex);
    void showValueLabel (SliderIndex, juce::uint32 nowMs);
    bool resetSliderOnModifiedClick (const juce::MouseEvent&, SliderIndex, double defaultValue, juce::uint32 nowMs);
    void applyLevel (SliderIndex);
    /** Construction steps: the four value labels, hidden at alpha 0; the version line. */
    void buildValueLabels();
    void buildVersionLabel();

    std::array<juce::Label, numSliders> valueLabels;
    std::array<ValueLabelFade, numSliders> fades;
    juce::Label versionLabel;
    juce::Rectangle<int> panelBounds;

    juce::Slider& slider (SliderIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedOverlayComponent)
};
