/*
 * Builds typefaces from the embedded font bytes, checking each with FreeType before JUCE sees it.
 * They are kept in one function-local static made on first use. The font makers and
 * typefaceForFont call loadEmbeddedTypefaces first, then read the shared faces. A face is bound to
 * the options only when it exists, so a rejected file leaves the options naming the family alone.
 */
#include "uikit/EmbeddedFonts.h"

#include "uikit/EmbeddedResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Tamvox::ui
{
const char* const terminalStandInFamily = "DejaVu Sans Mono";

namespace
{
// JUCE 7's FreeType typeface dereferences a null face when FreeType refuses the data, and
// a face without any character map, so such data must not reach it.
bool freeTypeAccepts (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    // A private FreeType library is opened for each check and released before returning, so no
    // FreeType state outlives the call.
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    // Only face index 0 is opened, so in a collection only the first face is checked.
    auto ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0 && face != nullptr && face->num_charmaps > 0;

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return ok;
}
}   // namespace

juce::Typeface::Ptr typefaceFromFontData (const void* data, size_t size)
{
    if (! freeTypeAccepts (data, size))
        return {};

    auto typeface = juce::Typeface::createSystemTypefaceFor (data, size);

    // JUCE 7 on Linux answers a file that FreeType rejects with a typeface without a name.
    if (typeface != nullptr && typeface->getName().isEmpty())
        return {};

    return typeface;
}

namespace
{
juce::Typeface::Ptr makeTypeface (EmbeddedData file)
{
    return typefaceFromFontData (file.data, file.size);
}

struct SharedTypefaces
{
    juce::Typeface::Ptr montserratMedium, montserratLight, montserratBold, jostBlack, menlo;
};

const SharedTypefaces& shared()
{
    // Built once on first call; C++ makes this initialisation happen once even across threads. A
    // face whose file was rejected stays null for the rest of the process.
    static const SharedTypefaces faces {
        makeTypeface (montserratMediumFont()),
        makeTypeface (montserratLightFont()),
        makeTypeface (montserratBoldFont()),
        makeTypeface (jostBlackFont()),
        makeTypeface (menloFontCollection())
    };
    return faces;
}

bool hasWholeWordBold (const juce::String& style)
{
    // Splitting on spaces and punctuation means "Semi-Bold" yields the word "Bold" and counts,
    // while "Boldface" does not.
    auto words = juce::StringArray::fromTokens (style, " \t-_,.;:/", "");
    for (auto& word : words)
        if (word.equalsIgnoreCase ("bold"))
            return true;

    return false;
}

juce::FontOptions bind (juce::FontOptions options, juce::Typeface::Ptr typeface)
{
    if (typeface != nullptr)
        return options.withTypeface (typeface);

    return options;
}
}   // namespace

void loadEmbeddedTypefaces()
{
    shared();
}

juce::FontOptions montserratMedium (float height)
{
    loadEmbeddedTypefaces();
    auto options = juce::FontOptions().withName ("Montserrat").withStyle ("Regular").withHeight (height);
    // Fallback is off, so characters missing from this face are not drawn with another font.
    return bind (options, shared().montserratMedium).withFallbackEnabled (false);
}

juce::FontOptions montserratBold (float height)
{
    loadEmbeddedTypefaces();
    auto options = juce::FontOptions().withName ("Montserrat").withStyle ("Bold").withHeight (height);
    return bind (options, shared().montserratBold).withFallbackEnabled (false);
}

juce::FontOptions makeTerminalFont()
{
    loadEmbeddedTypefaces();
    auto options = juce::FontOptions().withName ("Menlo").withStyle ("Regular").withHeight (15.0f);
    // Fallback is on here, so characters the terminal face lacks may come from other fonts.
    return bind (options, shared().menlo).withFallbackEnabled (true);
}

juce::Typeface::Ptr typefaceForFont (const juce::Font& font)
{
    loadEmbeddedTypefaces();
    auto& faces = shared();
    auto name = font.getTypefaceName().toLowerCase();

    // Montserrat first: a name holding both "montserrat" and "menlo" gets a Montserrat face.
    if (name.contains ("montserrat"))
    {
        if (name.contains ("light"))
            return faces.montserratLight;

        return hasWholeWordBold (font.getTypefaceStyle()) ? faces.montserratBold : faces.montserratMedium;
    }

    if (name.contains ("jost"))
        return faces.jostBlack;

    if (name.contains ("menlo") || name.contains (juce::String (terminalStandInFamily).toLowerCase()))
        return faces.menlo;

    return faces.montserratMedium;
}
}   // namespace Tamvox::ui
