/*
 * A dark look for the window's menu bar and popup menus. The constructor loads the embedded
 * typefaces and sets popup and button colours tinted with the accent colour. The font overrides
 * hand out Montserrat Medium. getTypefaceForFont tries the embedded faces before JUCE's own
 * lookup, so menu text drawn with those fonts finds its face.
 */
#include "app/MenuBarLook.h"

#include "uikit/EmbeddedFonts.h"
#include "uikit/Palette.h"

using namespace Tamvox::ui;

MenuBarLook::MenuBarLook()
{
    loadEmbeddedTypefaces();
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1e1e1e));
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour.withAlpha (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, accentColour.withAlpha (0.35f));
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

juce::Typeface::Ptr MenuBarLook::getTypefaceForFont (const juce::Font& font)
{
    // When typefaceForFont yields nothing for this font, the base class picks the typeface
    // instead.
    if (auto typeface = typefaceForFont (font))
        return typeface;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Font MenuBarLook::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return montserratMedium (15.0f);
}

juce::Font MenuBarLook::getPopupMenuFont()
{
    return montserratMedium (16.0f);
}

int MenuBarLook::getDefaultMenuBarHeight()
{
    return 28;
}

void MenuBarLook::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    g.fillAll (juce::Colour (0xff0e0e0e));
    g.setColour (juce::Colour (0xff2a2a2a));
    // A one-pixel line in the bottom row separates the bar from the content below it.
    g.fillRect (0, height - 1, width, 1);
}
