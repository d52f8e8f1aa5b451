#pragma once

// A chooser's warning or question, shown inside the chooser's own window: a dimmed cover over the
// rest of the window with a box in its middle holding the title, the message, a text box when a
// name is asked for, a line saying why a typed answer was refused, and the buttons. Being a part
// of the chooser's window it cannot fall behind it, and it takes every click and key of the window
// until it is answered. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ChooserNotice : public juce::Component
{
public:
    struct Content
    {
        juce::String title, message;
        /** The buttons from left to right; Return presses the last, Escape the first. */
        juce::StringArray buttons;
        bool asksForText = false;
    };

    explicit ChooserNotice (const Content& content);
    ~ChooserNotice() override;

    /** Called with the index of the button pressed (by the mouse, Return or Escape). The notice
        stays until its owner takes it away.
    */
    std::function<void (int button)> onAnswer;

    const juce::String& getTitle() const noexcept { return content.title; }
    const juce::String& getMessage() const noexcept { return content.message; }
    /** The text typed into the text box (asksForText), exactly as typed. */
    juce::String getTypedText() const { return textBox.getText(); }
    /** Says under the text box why the typed answer was refused (empty: nothing). */
    void setProblem (const juce::String& problem);
    const juce::String& getProblem() const noexcept { return problemText; }

    /** The parts, for the window around it and for tests. */
    juce::TextButton& getButton (int index) { return *buttons[(size_t) index]; }
    int getNumButtons() const noexcept { return (int) buttons.size(); }
    juce::TextEditor& getTextBox() noexcept { return textBox; }
    /** The box in the middle, in this component's coordinates. */

    /** Gives the keyboard focus to the text box, or else to the notice itself. */
    void takeFocus();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    /** A click on the cover does nothing: the notice is answered only by its buttons and keys. */
    void mouseDown (const juce::MouseEvent&) override {}

private:
    void answer (int button);
    juce::TextLayout layoutFor (const juce::String& text, const juce::Font& font, juce::Colour colour, float width) const;

    Content content;
    juce::String problemText;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    juce::TextEditor textBox;

    juce::Rectangle<int> boxArea, titleArea, messageArea, problemArea;
    juce::TextLayout titleLayout, messageLayout, problemLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChooserNotice)
};
