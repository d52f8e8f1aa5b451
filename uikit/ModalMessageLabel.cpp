/*
 * Lays out a label's text centred and wrapped by character, first cutting any word wider than the
 * line into pieces on lines of their own. Then it draws the text centred in the label, or scrolls
 * it under an auto-hidden scroll bar when it is taller. resized builds the layout that paint
 * draws, so any change to text or colour must lay the text out again. measureMessageHeight uses
 * the same layout and margin, so a dialog can size the label to fit.
 */
#include "uikit/ModalMessageLabel.h"

#include <cmath>

namespace Tamvox::ui
{
namespace
{
constexpr int textInset = 14;
constexpr int scrollBarWidth = 10;

float layoutWidth (int width)
{
    // Keeps the text clear of the right-hand strip where the scroll bar sits; at least 1, so a
    // width of 10 gives 1, not -4.
    return (float) juce::jmax (1, width - textInset);
}

// The label's text height as the scroll range sees it: whole pixels plus a small bottom margin.
double scrollableHeight (const juce::TextLayout& layout)
{
    return std::ceil (layout.getHeight()) + 4.0;
}
}   // namespace

juce::String breakWideWords (const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (maxWidth <= 0.0f)
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 64);

    auto isSpace = [] (juce::juce_wchar c)
    { return juce::CharacterFunctions::isWhitespace (c); };

    int i = 0;
    const int length = text.length();
    // Splits the text into runs that are all whitespace or all not; whitespace runs and runs that
    // fit are copied unchanged.
    while (i < length)
    {
        int end = i;
        const bool space = isSpace (text[i]);
        while (end < length && isSpace (text[end]) == space)
            ++end;

        auto run = text.substring (i, end);
        i = end;

        if (space || font.getStringWidthFloat (run) <= maxWidth)
        {
            result << run;
            continue;
        }

        // Each piece takes as many characters as fit; a piece is never empty, so even a
        // character wider than the line moves the text on.
        int start = 0;
        while (start < run.length())
        {
            // With maxWidth 30 and letters 10 wide, "abcdefg" gives "abc\ndef\ng"; no newline goes
            // before the first piece, so word wrap places it after the text before it.
            int stop = start + 1;
            while (stop < run.length() && font.getStringWidthFloat (run.substring (start, stop + 1)) <= maxWidth)
                ++stop;

            if (start > 0)
                result << "\n";
            result << run.substring (start, stop);
            start = stop;
        }
    }

    return result;
}

juce::AttributedString makeMessageAttributedString (const juce::Label& label)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byChar);
    s.setLineSpacing (0.0f);
    s.append (label.getText(), label.getFont(), label.findColour (juce::Label::textColourId));
    return s;
}

void layoutMessage (juce::TextLayout& layout, const juce::Label& label, int width)
{
    const auto maxWidth = layoutWidth (width);
    auto s = makeMessageAttributedString (label);

    const auto broken = breakWideWords (label.getText(), label.getFont(), maxWidth);
    // The plain string is kept when nothing was cut; the copy carries the same justification, wrap
    // and spacing.
    if (broken != label.getText())
    {
        juce::AttributedString wrapped;
        wrapped.setJustification (s.getJustification());
        wrapped.setWordWrap (s.getWordWrap());
        wrapped.setLineSpacing (s.getLineSpacing());
        wrapped.append (broken, label.getFont(), label.findColour (juce::Label::textColourId));
        s = wrapped;
    }

    layout.createLayout (s, maxWidth);
}

int measureMessageHeight (const ModalMessageLabel& label, int width)
{
    juce::TextLayout layout;
    layoutMessage (layout, label, width);
    // Same rounding and 4-pixel margin as scrollableHeight, so a label sized to this height shows
    // no scroll bar.
    return (int) std::ceil (layout.getHeight()) + 4;
}

//==============================================================================
ModalMessageLabel::ModalMessageLabel()
    : juce::Label ({}, {})
{
    setMinimumHorizontalScale (1.0f);
    setEditable (false, false, false);

    scrollBar.setAutoHide (true);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    scrollBar.setSingleStepSize (20.0);
    addChildComponent (scrollBar);
    scrollBar.addListener (this);
}

ModalMessageLabel::~ModalMessageLabel()
{
    scrollBar.removeListener (this);
}

void ModalMessageLabel::resized()
{
    const int w = getWidth(), h = getHeight();
    layoutMessage (layout, *this, w);

    const auto textHeight = scrollableHeight (layout);
    scrollBar.setBounds (w - scrollBarWidth, 0, scrollBarWidth, h);
    // The range covers the whole text, or the label's height when the text is shorter; one page is
    // the label's height.
    scrollBar.setRangeLimits (0.0, juce::jmax (textHeight, (double) h), juce::dontSendNotification);
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), (double) h, juce::dontSendNotification);
    scrollBar.setVisible (textHeight > (double) h);
}

void ModalMessageLabel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto textHeight = layout.getHeight();

    // While scrolling, the text moves up by the scroll position; otherwise it is centred
    // vertically, or starts at the top when it is too tall.
    const float y = scrollBar.isVisible() ? -(float) scrollBar.getCurrentRangeStart()
                                          : juce::jmax (0.0f, ((float) h - textHeight) / 2.0f);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (0, 0, juce::jmax (0, w - textInset), h);
    layout.draw (g, { 0.0f, y, layoutWidth (w), textHeight });
}

void ModalMessageLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! scrollBar.isVisible())
        return;

    const double step = wheel.isSmooth ? 512.0 : 140.0;
    // deltaY times the step gives the pixel distance; the synchronous notification reaches
    // scrollBarMoved, which repaints.
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart() - (double) wheel.deltaY * step,
                               scrollBar.getCurrentRangeSize(), juce::sendNotificationSync);
}

void ModalMessageLabel::scrollBarMoved (juce::ScrollBar*, double)
{
    repaint();
}

void ModalMessageLabel::textWasChanged()
{
    // New text starts at its top before it is laid out again.
    scrollBar.setCurrentRangeStart (0.0, juce::dontSendNotification);
    resized();
    repaint();
}

void ModalMessageLabel::colourChanged()
{
    // The colour is stored in the attributed string, so the layout must be rebuilt to show it.
    resized();
    repaint();
}
}   // namespace Tamvox::ui
