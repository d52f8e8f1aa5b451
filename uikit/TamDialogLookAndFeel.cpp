/*
 * Sets up the dialog look-and-feel: the constructor loads the embedded faces and sets the dialog
 * colours, font lookup goes through productTypefaceForFont, and both window-frame overrides paint
 * nothing.
 */
#include "uikit/TamDialogLookAndFeel.h"

#include "uikit/EmbeddedFonts.h"
#include "uikit/Palette.h"
#include "uikit/TamLookAndFeel.h"

namespace TamDialog
{
TamDialogLookAndFeel::TamDialogLookAndFeel()
{
    Tamvox::ui::loadEmbeddedTypefaces();
    setDefaultSansSerifTypefaceName ("Montserrat");

    // The same grey that TamLookAndFeel fades in behind quietFill buttons.
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour::fromString ("FF4c4c4c"));
    setColour (juce::CaretComponent::caretColourId, Tamvox::ui::accentColour);
    setColour (juce::Slider::thumbColourId, Tamvox::ui::accentColour);
    setColour (juce::ScrollBar::thumbColourId, Tamvox::ui::accentColour);
}

// Shares TamLookAndFeel's lookup, so dialogs and the main interface resolve fonts the same way.
juce::Typeface::Ptr TamDialogLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return productTypefaceForFont (font);
}

void TamDialogLookAndFeel::drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&) {}

void TamDialogLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int,
                                                       const juce::Image*, bool) {}
}   // namespace TamDialog
