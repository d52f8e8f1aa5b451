#pragma once

// The rounded panel on which the user drops the target folder (or a file in it), or clicks to
// choose one. It highlights itself while the mouse or a usable drag is over it and tells the user
// what to do next: a prompt, an animated busy text, or the prompt to press START. Message thread
// only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/DropZoneTopLine.h"

#include <functional>

class DropZoneComponent : public juce::Component,
                          public juce::FileDragAndDropTarget,
                          private juce::Timer
{
public:
    using DropZoneTopLine = ::DropZoneTopLine;

    /** Takes the callback for a dropped folder and the one for a click; either may be empty. */
    explicit DropZoneComponent (std::function<void (const juce::File&)> onFolder = {},
                                std::function<void()> onClick = {});
    ~DropZoneComponent() override;

    /** Shows the busy text with one to three dots, advancing every second; clears the hint. */
    void setBusy (const juce::String& busyText);
    /** "Preflight done, click START" and the hint "(or select a new target folder)". */
    void setDropZoneReadyPrompt();
    /** "Drag & Drop your target folder here" and the hint "(or click to select your folder)". */
    void setDropZoneInitialPrompt();
    /** "Drag & Drop a new target folder here" and the ready hint: after a completed run. */
    void setDropZoneNewTargetPrompt();

    /** The folder a drop stands for: the first existing path decides, a directory for itself, a
        file for its parent. Returns an empty File when no path exists.
    */
    static juce::File folderForDrop (const juce::StringArray& paths);

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** True when at least one of the paths exists. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    /** Calls onFolder with the folder of the first existing path; does nothing without one. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // The state, public for the window (its two callbacks) and for the tests.

    /** Called with the folder of a drop. */
    std::function<void (const juce::File&)> onFolder;
    /** Called on a click without drag. */
    std::function<void()> onClick;

    bool dragHover = false;
    bool mouseHover = false;
    /** Current highlight, 0 to 1. */
    float highlight = 0.0f;
    float animFrom = 0.0f, animTo = 0.0f;
    /** juce::Time::getMillisecondCounter() at the start of the highlight animation. */
    juce::uint32 animStartMs = 0;
    bool animating = false;
    /** A worker runs; the top line shows busyText with dots. */
    bool busy = false;
    juce::String busyText;
    /** 1 to 3 dots after busyText. */
    int dotCount = 1;
    /** juce::Time::getMillisecondCounter() at the last dot change. */
    juce::uint32 dotsStartMs = 0;
    DropZoneTopLine topLine;
    juce::Label hintLabel;

    static constexpr const char* initialHint = "(or click to select your folder)";
    static constexpr const char* readyHint = "(or select a new target folder)";

    /** One step of the highlight animation and the busy dots at the millisecond counter now; the
        timer calls it with the current time.
    */
    void advance (juce::uint32 now);

private:
    void timerCallback() override;
    /** Starts easing the highlight from where it is towards target, from nowMs on. */
    void startHighlight (float target, juce::uint32 nowMs);
    void showBusyDots();
    /** Leaves the busy look for a prompt: the top line in this mode (with text for givenText) and
        this hint; the timer stops unless the highlight is animating.
    */
    void showPrompt (int mode, const juce::String& text, const char* hint);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropZoneComponent)
};
