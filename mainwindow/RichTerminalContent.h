#pragma once

// The viewed component of the terminal view: draws the terminal's lines. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class RichTerminal;

class RichTerminalContent : public juce::Component
{
public:
    /** Draws the lines of this terminal, which must outlive it. */
    explicit RichTerminalContent (RichTerminal& owner);
    ~RichTerminalContent() override;

    /** Fills the background and draws the lines that fall inside the clip. */
    void paint (juce::Graphics&) override;

private:
    RichTerminal* terminal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RichTerminalContent)
};
