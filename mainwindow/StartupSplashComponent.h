#pragma once

// The start-up splash: covers the whole window in black, fades the splash picture in over 500 ms,
// holds it for 1000 ms, fades it out over 500 ms, then hides itself and reports that it is done.
// It takes no mouse input, so the controls under it work throughout. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class StartupSplashComponent : public juce::Component,
                               public juce::Timer
{
public:
    /** Non-opaque, ignoring the mouse for itself and its children, hidden, idle. */
    StartupSplashComponent();
    ~StartupSplashComponent() override;

    /** Black over the whole component, then the picture at the current opacity. */
    void paint (juce::Graphics&) override;
    /** One step of the sequence at the current millisecond counter. */
    void timerCallback() override;

    /** One step of the sequence as if the millisecond counter read now. */
    void advance (juce::uint32 now);

    static constexpr int timerIntervalMs = 16;
    static constexpr juce::uint32 fadeInMs = 500, holdMs = 1000, fadeOutMs = 500;

    //==============================================================================
    // Set directly by the window's start-up sequence.

    /** 1 draws the picture; any other value draws none. */
    int layer = 0;
    juce::Image picture;
    /** 0 idle, 1 fading in, 2 holding, 3 fading out. */
    int state = 0;
    /** Millisecond counter when the current state began. */
    juce::uint32 stateStartMs = 0;
    /** Opacity of the picture, 0..1. */
    float alpha = 0.0f;
    /** The opacity at which the fade-out starts. */
    float fadeOutFrom = 1.0f;
    bool shownNotified = false;
    /** Called once, when the picture is fully shown. */
    std::function<void()> onShown;
    /** Called once, when the splash has faded out and hidden itself. */
    std::function<void()> onFinished;

private:
    void notifyShown();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupSplashComponent)
};
