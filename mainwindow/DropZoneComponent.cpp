/*
 * A framed drop target that hands on a folder from a file drag, reports a plain click, and shows a
 * top line above a hint. Mouse hover and file-drag hover each ease a highlight level toward 1, and
 * it eases back to 0 once neither holds. While busy, the top line cycles through one to three
 * trailing dots, one step per second. One timer drives both: it ticks at the animation interval
 * while the highlight eases and at 100 ms while only the dots run. It stops once neither is
 * active, and each prompt setter ends the busy state.
 */
#include "mainwindow/DropZoneComponent.h"

#include "uikit/AnimationCurves.h"
#include "uikit/ControlStyle.h"
#include "uikit/OutlinedPanel.h"
#include "uikit/PanelMetrics.h"
#include "uikit/Palette.h"

using namespace Tamvox::ui;

namespace
{
// The highlight eases as the window's hover levels do.
constexpr int highlightMs = animation::hoverMs;
constexpr int animationTickMs = animation::timerIntervalMs;
// The slower tick used while only the dots run, and the time between dot changes.
constexpr int dotsTickMs = 100;
constexpr juce::uint32 dotStepMs = 1000;
}   // namespace

DropZoneComponent::DropZoneComponent (std::function<void (const juce::File&)> folderCallback,
                                      std::function<void()> clickCallback)
    : onFolder (std::move (folderCallback)),
      onClick (std::move (clickCallback))
{
    topLine.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (topLine);

    hintLabel.setJustificationType (juce::Justification::centred);
    hintLabel.setColour (juce::Label::textColourId, accentColour);
    hintLabel.setText (initialHint, juce::dontSendNotification);
    hintLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hintLabel);

    setFlashShape (*this, { metrics::cornerRadius, metrics::outlineInset });
}

DropZoneComponent::~DropZoneComponent()
{
    stopTimer();
}

//==============================================================================
void DropZoneComponent::setBusy (const juce::String& text)
{
    busy = true;
    busyText = text;
    // Starts at one dot and restarts the dot clock, so the first change comes a full second later;
    // the hint is blanked while busy.
    dotCount = 1;
    dotsStartMs = juce::Time::getMillisecondCounter();
    showBusyDots();
    hintLabel.setText ({}, juce::dontSendNotification);
    startTimer (dotsTickMs);
}

void DropZoneComponent::setDropZoneReadyPrompt()
{
    showPrompt (DropZoneTopLine::readyPrompt, {}, readyHint);
}

void DropZoneComponent::setDropZoneInitialPrompt()
{
    showPrompt (DropZoneTopLine::initialPrompt, {}, initialHint);
}

void DropZoneComponent::setDropZoneNewTargetPrompt()
{
    showPrompt (DropZoneTopLine::givenText, "Drag & Drop a new target folder here", readyHint);
}

void DropZoneComponent::showPrompt (int mode, const juce::String& text, const char* hint)
{
    busy = false;
    topLine.mode = mode;
    topLine.text = text;
    topLine.repaint();
    hintLabel.setText (hint, juce::dontSendNotification);
    // The timer also drives the highlight ease, so it is left running while that ease is under
    // way.
    if (! animating)
        stopTimer();
}

void DropZoneComponent::showBusyDots()
{
    topLine.mode = DropZoneTopLine::givenText;
    // With a busy text of "Loading" and dotCount 2 this shows "Loading..".
    topLine.text = busyText + juce::String::repeatedString (".", dotCount);
    topLine.repaint();
}

//==============================================================================
juce::File DropZoneComponent::folderForDrop (const juce::StringArray& paths)
{
    // The first absolute path that names a directory wins, or else the parent folder of the first
    // absolute path that names an existing file; an empty File means nothing usable was dropped.
    for (auto& path : paths)
    {
        // Only absolute paths: a relative one would be taken against the working directory.
        if (! juce::File::isAbsolutePath (path))
            continue;

        juce::File f (path);
        if (f.isDirectory())
            return f;
        if (f.existsAsFile())
            return f.getParentDirectory();
    }
    return {};
}

bool DropZoneComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The drag is accepted when any one of its absolute paths exists, file or folder.
    for (auto& path : files)
        if (juce::File::isAbsolutePath (path) && juce::File (path).exists())
            return true;
    return false;
}

void DropZoneComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    startHighlight (1.0f, juce::Time::getMillisecondCounter());
}

void DropZoneComponent::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    // Leaving with a file drag keeps the highlight up if the mouse itself is still over the zone.
    startHighlight (mouseHover ? 1.0f : 0.0f, juce::Time::getMillisecondCounter());
}

void DropZoneComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the drag, so the same exit step clears dragHover and eases the highlight down.
    fileDragExit (files);

    auto folder = folderForDrop (files);
    // The folder may have gone between the check and now: only an existing one is handed on.
    if (folder.isDirectory() && onFolder)
        onFolder (folder);
}

//==============================================================================
void DropZoneComponent::mouseEnter (const juce::MouseEvent&)
{
    mouseHover = true;
    startHighlight (1.0f, juce::Time::getMillisecondCounter());
}

void DropZoneComponent::mouseExit (const juce::MouseEvent&)
{
    mouseHover = false;
    startHighlight (dragHover ? 1.0f : 0.0f, juce::Time::getMillisecondCounter());
}

void DropZoneComponent::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not reported as a click.
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void DropZoneComponent::startHighlight (float target, juce::uint32 nowMs)
{
    // The ease starts from the current level, so reversing mid-ease continues from where it was
    // without a jump.
    animFrom = highlight;
    animTo = target;
    animStartMs = nowMs;
    animating = true;
    startTimer (animationTickMs);
    repaint();
}

void DropZoneComponent::timerCallback()
{
    advance (juce::Time::getMillisecondCounter());
}

void DropZoneComponent::advance (juce::uint32 now)
{
    if (animating)
    {
        const float f = animation::progressOf (animation::elapsedMs (animStartMs, now), highlightMs);
        highlight = animation::eased (animFrom, animTo, f);
        if (f >= 1.0f)
        {
            animating = false;
            // Once the ease finishes, a busy zone drops back to the slower dots tick.
            if (busy)
                startTimer (dotsTickMs);
        }
        repaint();
    }

    // Unsigned subtraction keeps this correct across a wrap of the millisecond counter; dotCount
    // runs 1, 2, 3, 1.
    if (busy && now - dotsStartMs >= dotStepMs)
    {
        dotCount = dotCount % 3 + 1;
        dotsStartMs = now;
        showBusyDots();
    }

    if (! animating && ! busy)
        stopTimer();
}

//==============================================================================
void DropZoneComponent::paint (juce::Graphics& g)
{
    paintOutlinedPanel (g, getLocalBounds().toFloat(), juce::Colours::black, highlight, greyColour);
}

void DropZoneComponent::resized()
{
    // For the 336 x 144 design size: cw 312, ah 120, t 60, rest 60, gap 2, so the top line sits at
    // y 34 with height 60 and the hint at y 52 with height 58.
    const int cw = juce::jmax (0, getWidth() - 24);
    const int ah = juce::jmax (0, getHeight() - 24);
    const int t = ah / 2;
    const int rest = ah - t;
    const int gap = juce::jmin (rest, 2);
    topLine.setBounds (12, 34, cw, t);
    hintLabel.setBounds (12, t + gap - 10, cw, rest - gap);
}
