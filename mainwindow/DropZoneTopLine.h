#pragma once

// The large line of the drop zone: the initial prompt, the ready prompt with a bold "START", or a
// given text. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class DropZoneTopLine : public juce::Component
{
public:
    DropZoneTopLine();
    ~DropZoneTopLine() override;

    /** Draws the text of the current mode in white, centred. */
    void paint (juce::Graphics&) override;

    /** What is shown. */
    enum Mode
    {
        initialPrompt = 0,
        readyPrompt = 1,
        givenText = 2
    };

    /** 0 initial prompt, 1 ready prompt, 2 `text`. */
    int mode = initialPrompt;
    /** The text shown in mode 2. */
    juce::String text;

    static constexpr const char* initialText = "Drag & Drop your target folder here";
    static constexpr const char* readyText = "Preflight done, click ";
    static constexpr const char* readyButtonText = "START";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropZoneTopLine)
};
