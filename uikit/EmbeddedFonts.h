#pragma once

// The typefaces made once from the embedded font files, the font makers the window uses, and the
// rule that maps any requested font to one of the embedded faces. Message thread only.

#include <juce_graphics/juce_graphics.h>

#include "engine/JuceCompat.h"

namespace Tamvox::ui
{
/** Creates the five shared typefaces when not yet created (Montserrat Medium, Light, Bold, Jost
    Black, the terminal face), each exactly once per process. A font file that the platform
    rejects leaves its typeface null.
*/
void loadEmbeddedTypefaces();

/** Montserrat Medium at this height, bound to the shared typeface, without fallback. When the
    typeface could not be made, the options name the family only.
*/
juce::FontOptions montserratMedium (float height);

/** Montserrat Bold at this height, bound to the shared typeface, without fallback. */
juce::FontOptions montserratBold (float height);

/** The terminal view's font: "Menlo", plain, height 15, bound to the regular face of the
    embedded terminal collection, with fallback.
*/
juce::FontOptions makeTerminalFont();

/** The shared embedded typeface that draws this font, chosen by its typeface name and style:
    Montserrat Light, Bold (style has the word "Bold") or Medium for Montserrat names, Jost Black
    for Jost, the terminal face for Menlo (or the stand-in's own family name), Montserrat Medium
    for anything else. Null only when that face's font file was rejected.
*/
juce::Typeface::Ptr typefaceForFont (const juce::Font& font);

/** A typeface made from the bytes of a font file (the first face of a collection), or null when
    the platform rejects the file.
*/
juce::Typeface::Ptr typefaceFromFontData (const void* data, size_t size);

/** The family name of the terminal collection's faces, which the platform reports in place of
    "Menlo".
*/
extern const char* const terminalStandInFamily;
}   // namespace Tamvox::ui
