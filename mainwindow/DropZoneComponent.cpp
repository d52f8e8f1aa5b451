#include "mainwindow/DropZoneComponent.h"

#include "uikit/Palette.h"

using namespace Tamvox::ui;

namespace
{
constexpr int highlightMs = 250;
constexpr int animationTickMs = 16;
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
    dotCount = 1;
    dotsStartMs = juce::Time::getMillisecondCounter();
    showBusyDots();
    hintLabel.setText ({}, juce::dontSendNotification);
    startTimer (dotsTickMs);
}

void DropZoneComponent::setDropZoneReadyPrompt()
{
    busy = false;
    topLine.mode = DropZoneTopLine::readyPrompt;
    topLine.text = {};
    topLine.repaint();
    hintLabel.setText (readyHint, juce::dontSendNotification);
    if (! animating)
        stopTimer();
}

void DropZoneComponent::setDropZoneInitialPrompt()
{
    busy = false;
    topLine.mode = DropZoneTopLine::initialPrompt;
    topLine.text = {};
    topLine.repaint();
    hintLabel.setText (initialHint, juce::dontSendNotification);
    if (! animating)
        stopTimer();
}

void DropZoneComponent::showBusyDots()
{
    topLine.mode = DropZoneTopLine::givenText;
    topLine.text = busyText + juce::String::repeatedString (".", dotCount);
    topLine.repaint();
}

//==============================================================================
juce::File DropZoneComponent::folderForDrop (const juce::StringArray& paths)
{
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
    for (auto& path : files)
        if (juce::File::isAbsolutePath (path) && juce::File (path).exists())
            return true;
    return false;
}

void DropZoneComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    startHighlight (1.0f);
}

void DropZoneComponent::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    startHighlight (mouseHover ? 1.0f : 0.0f);
}

void DropZoneComponent::filesDropped (const juce::StringArray& files, int, int)
{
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
    startHighlight (1.0f);
}

void DropZoneComponent::mouseExit (const juce::MouseEvent&)
{
    mouseHover = false;
    startHighlight (dragHover ? 1.0f : 0.0f);
}

void DropZoneComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void DropZoneComponent::startHighlight (float target)
{
    animFrom = highlight;
    animTo = target;
    animStartMs = juce::Time::getMillisecondCounter();
    animating = true;
    startTimer (animationTickMs);
    repaint();
}

void DropZoneComponent::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();

    if (animating)
    {
        // Unsigned difference: right across the counter's wrap.
        const float f = juce::jmin (1.0f, (float) (now - animStartMs) / (float) highlightMs);
        highlight = animFrom + (animTo - animFrom) * f * f * (3.0f - 2.0f * f);
        if (f >= 1.0f)
        {
            animating = false;
            if (busy)
                startTimer (dotsTickMs);
        }
        repaint();
    }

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
    auto r = getLocalBounds().toFloat();
    r = { r.getX() + 1.5f, r.getY() + 1.5f, juce::jmax (0.0f, r.getWidth() - 3.0f), juce::jmax (0.0f, r.getHeight() - 3.0f) };

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (r, 12.0f);

    if (highlight > 0.001f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f * highlight));
        g.fillRoundedRectangle (r, 12.0f);
    }

    g.setColour (greyColour);
    g.drawRoundedRectangle (r, 12.0f, 3.0f);
}

void DropZoneComponent::resized()
{
    const int cw = juce::jmax (0, getWidth() - 24);
    const int ah = juce::jmax (0, getHeight() - 24);
    const int t = ah / 2;
    const int rest = ah - t;
    const int gap = juce::jmin (rest, 2);
    topLine.setBounds (12, 34, cw, t);
    hintLabel.setBounds (12, t + gap - 10, cw, rest - gap);
}
