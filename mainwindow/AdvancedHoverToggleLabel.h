#pragma once

// The caption of a switch in the advanced settings overlay. It behaves as the main panel's
// HoverToggleLabel, but is a class of its own: the window's click flash treats the overlay's
// captions as plain labels (a square flash), the main panel's as rounded captions.
// Message thread only.

#include "mainwindow/HoverToggleLabel.h"

class AdvancedHoverToggleLabel : public juce::Label
{
public:
    AdvancedHoverToggleLabel() = default;
    ~AdvancedHoverToggleLabel() override = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    /** A click that did not drag clicks the attached toggle. */
    void mouseUp (const juce::MouseEvent&) override;
    /** The rounded hover highlight, then the text. */
    void paint (juce::Graphics&) override;

    /** The toggle this label is the caption of; not owned, may stay null. */
    juce::ToggleButton* attachedToggle = nullptr;
    /** The mouse is over the label. */
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedHoverToggleLabel)
};
