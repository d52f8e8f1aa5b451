/*
 * Builds and lays out the notice that sits inside a chooser's window. The constructor makes one
 * button per entry of Content and wires the text box's Return, Escape and edits. resized measures
 * word-wrapped layouts for the title, the message and any refusal line, then stacks them in a
 * centred box; it keeps the layouts and areas that paint later draws. Every way of answering goes
 * through answer, which hands a button index to onAnswer. setProblem redoes the layout only when
 * the text changes, because the refusal line makes the box taller or shorter.
 */
#include "uikit/ChooserNotice.h"

#include "uikit/ComponentNames.h"

namespace
{
/** Where the notice's parts sit inside its box. */
namespace measures
{
constexpr int widest = 420;        // the box's width, where the window allows it
constexpr int windowMargin = 20;   // least room between the box and the window's edges
constexpr int padding = 16;        // inside the box, around its parts
constexpr int gap = 10;            // between the parts, and between buttons
constexpr int textBoxHeight = 26;
constexpr int buttonHeight = 26;
constexpr int buttonExtraWidth = 16;   // beyond what a button's text needs
constexpr float titleHeight = 16.0f, messageHeight = 14.0f;
// 0x80 of 0xFF is a half-opaque black, so the window behind stays visible but dimmed.
constexpr juce::uint8 coverAlpha = 0x80;
}   // namespace measures
}   // namespace

ChooserNotice::ChooserNotice (const Content& contentIn)
    : content (contentIn)
{
    setName (Tamvox::ui::names::chooserNotice);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    for (int i = 0; i < content.buttons.size(); ++i)
    {
        auto button = std::make_unique<juce::TextButton> (content.buttons[i]);
        // Each button's callback captures its own index, so a mouse press answers with the same
        // numbering that Return (last) and Escape (0) use.
        button->onClick = [this, i]
        { answer (i); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    textBox.setName (Tamvox::ui::names::chooserNoticeTextBox);
    textBox.setMultiLine (false);
    // Return and Escape typed into the text box answer the same way as on the notice itself: the
    // last button and the first.
    textBox.onReturnKey = [this]
    { answer (getNumButtons() - 1); };
    textBox.onEscapeKey = [this]
    { answer (0); };
    // Any edit clears a refusal that is shown, so the red line goes away as soon as the typed
    // answer changes.
    textBox.onTextChange = [this]
    { setProblem ({}); };
    // Added hidden and shown only when a name is asked for, so otherwise it takes neither room nor
    // focus.
    addChildComponent (textBox);
    textBox.setVisible (content.asksForText);
}

ChooserNotice::~ChooserNotice() = default;

void ChooserNotice::setProblem (const juce::String& problem)
{
    // onTextChange calls this with an empty string on every keystroke; the early return keeps that
    // from redoing the layout each time.
    if (problem == problemText)
        return;

    problemText = problem;
    // Whether a problem line is shown changes the box's height, so the layout is redone before
    // repainting.
    resized();
    repaint();
}

void ChooserNotice::takeFocus()
{
    if (content.asksForText)
        textBox.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

// When onAnswer is empty, an answer does nothing.
void ChooserNotice::answer (int button)
{
    // Copied: the owner takes the notice away inside the call.
    if (auto toCall = onAnswer)
        toCall (button);
}

bool ChooserNotice::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        answer (getNumButtons() - 1);
    else if (key == juce::KeyPress::escapeKey)
        answer (0);

    // Every other key stops here too: nothing behind the notice takes keys while it is up.
    return true;
}

// The text wraps by word to `width`; the layout's height is what resized gives each part.
juce::TextLayout ChooserNotice::layoutFor (const juce::String& text, const juce::Font& font, juce::Colour colour, float width) const
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, font, colour);
    juce::TextLayout layout;
    layout.createLayout (attributed, width);
    return layout;
}

void ChooserNotice::resized()
{
    using namespace measures;
    // The box is 420 wide, less in a narrow window: a 300-wide window gives min(420, 260) = 260,
    // and 228 for the text inside.
    const auto width = std::min (widest, getWidth() - 2 * windowMargin);
    const auto inner = (float) (width - 2 * padding);
    auto& lf = getLookAndFeel();
    const auto text = lf.findColour (juce::AlertWindow::textColourId);

    titleLayout = layoutFor (content.title, juce::Font (titleHeight, juce::Font::bold), text, inner);
    messageLayout = layoutFor (content.message, juce::Font (messageHeight), text, inner);
    problemLayout = layoutFor (problemText, juce::Font (messageHeight), juce::Colours::red.withMultipliedBrightness (0.9f), inner);

    const auto heightOf = [] (const juce::TextLayout& layout)
    { return (int) std::ceil (layout.getHeight()); };
    // For example, a 19-high title and a 34-high message give 16 + 19 + 10 + 34 + 10 + 26 + 16 =
    // 131; a text box adds 36.
    auto height = padding + heightOf (titleLayout) + gap + heightOf (messageLayout) + gap + buttonHeight + padding;
    if (content.asksForText)
        height += textBoxHeight + gap;
    if (problemText.isNotEmpty())
        height += heightOf (problemLayout) + gap;

    // Centred in the window and never taller than it.
    boxArea = getLocalBounds().withSizeKeepingCentre (width, std::min (height, getHeight()));
    auto area = boxArea.reduced (padding);
    titleArea = area.removeFromTop (heightOf (titleLayout));
    area.removeFromTop (gap);
    messageArea = area.removeFromTop (heightOf (messageLayout));
    area.removeFromTop (gap);

    if (content.asksForText)
    {
        textBox.setBounds (area.removeFromTop (textBoxHeight));
        area.removeFromTop (gap);
    }

    // Reset so that paint skips the refusal line once the problem is cleared.
    problemArea = {};
    if (problemText.isNotEmpty())
    {
        problemArea = area.removeFromTop (heightOf (problemLayout));
        area.removeFromTop (gap);
    }

    // Buttons at the bottom right, the last one rightmost.
    auto row = area.removeFromBottom (buttonHeight);
    // Walked from the last button down while taking room from the right, so the last button ends
    // up rightmost; each is as wide as its text needs plus 16.
    for (auto i = buttons.size(); i-- > 0;)
    {
        auto& button = *buttons[i];
        const auto w = button.getBestWidthForHeight (buttonHeight) + buttonExtraWidth;
        button.setBounds (row.removeFromRight (w));
        row.removeFromRight (gap);
    }
}

void ChooserNotice::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    g.fillAll (juce::Colours::black.withAlpha (measures::coverAlpha));

    g.setColour (lf.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (boxArea);
    g.setColour (lf.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (boxArea, 1);

    // These layouts and areas come from resized, so a change of text must go through resized
    // before it shows, as setProblem does.
    titleLayout.draw (g, titleArea.toFloat());
    messageLayout.draw (g, messageArea.toFloat());
    if (! problemArea.isEmpty())
        problemLayout.draw (g, problemArea.toFloat());
}
