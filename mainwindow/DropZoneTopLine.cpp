/*
 * Paints the top line in white Montserrat 18 by mode: the ready prompt as a medium sentence plus a
 * bold START centred together, otherwise one centred medium line.
 */
#include "mainwindow/DropZoneTopLine.h"

#include "uikit/EmbeddedFonts.h"

using namespace Tamvox::ui;

DropZoneTopLine::DropZoneTopLine() = default;
DropZoneTopLine::~DropZoneTopLine() = default;

void DropZoneTopLine::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    const juce::Font medium (montserratMedium (18.0f));
    const juce::Font bold (montserratBold (18.0f));
    const int w = getWidth(), h = getHeight();

    if (mode == readyPrompt)
    {
        // The two pieces are centred as one.
        const float w1 = medium.getStringWidthFloat (readyText);
        const float w2 = bold.getStringWidthFloat (readyButtonText);
        // Example: width 401 with pieces 180 and 60 wide gives x0 = 200 - 120 = 80, so START
        // starts at 260.
        const float x0 = (float) (w / 2) - (w1 + w2) / 2.0f;
        g.setFont (medium);
        g.drawText (readyText, juce::Rectangle<float> (x0, 0.0f, w1, (float) h), juce::Justification::centredLeft, true);
        g.setFont (bold);
        g.drawText (readyButtonText, juce::Rectangle<float> (x0 + w1, 0.0f, w2, (float) h), juce::Justification::centredLeft, true);
        return;
    }

    g.setFont (medium);
    // Only the initial prompt uses the fixed text; any other mode value shows text.
    g.drawText (mode == initialPrompt ? juce::String (initialText) : text, 0, 0, w, h, juce::Justification::centred, true);
}
