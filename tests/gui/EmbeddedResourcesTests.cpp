// The embedded fonts and pictures, the mapping of requested fonts to embedded faces, and the
// settings location.

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/JuceCompat.h"
#include "tests/support/TestSupport.h"
#include "uikit/EmbeddedFonts.h"
#include "uikit/EmbeddedResources.h"
#include "uikit/SettingsLocation.h"

#include <cstdlib>

using namespace Tamvox::ui;

namespace
{
// A family and style pair, compared as text with what describe() prints for a typeface.
struct Face
{
    const char* name;
    const char* style;
};

// What FreeType reports for each embedded face (family / style).
constexpr Face medium { "Montserrat", "Medium" };
constexpr Face light { "Montserrat", "Light" };
constexpr Face bold { "Montserrat", "Bold" };
constexpr Face jost { "Jost", "Black" };
constexpr Face terminal { "DejaVu Sans Mono", "Book" };

// Prints "null" for a missing typeface instead of dereferencing it, so a failed comparison still
// reads clearly.
juce::String describe (const juce::Typeface::Ptr& t)
{
    return t == nullptr ? juce::String ("null") : t->getName() + " / " + t->getStyle();
}
}   // namespace

// The rules, as the rows show them: a "Light" family name beats any style, "Bold" counts only as a
// whole word of the style, the terminal name matches in any case, and unknown or empty names get
// Medium.
TEST (EmbeddedFonts, EveryRequestedFontGetsTheRightEmbeddedFace)
{
    struct Case
    {
        const char* name;
        const char* style;
        Face expected;
    };
    const Case cases[] = {
        { "Montserrat Light", "Regular", light },
        { "Montserrat Light", "Bold", light },   // the Light name wins over a bold style
        { "Montserrat", "Bold", bold },
        { "Montserrat", "Semi Bold", bold },   // "Bold" is a whole word here
        { "Montserrat", "bold italic", bold },
        { "Montserrat", "Bolder", medium },   // ...and not here
        { "Montserrat", "SemiBold", medium },
        { "Montserrat", "Regular", medium },
        { "Montserrat", "Italic", medium },   // no italic Montserrat: the upright face
        { "Montserrat Medium", "Regular", medium },
        { "Jost", "Regular", jost },
        { "Jost Black", "Light", jost },
        { "Menlo", "Regular", terminal },
        { "MENLO", "Bold", terminal },
        { "DejaVu Sans Mono", "Book", terminal },    // the stand-in's own family name
        { "Montserrat Menlo", "Regular", medium },   // Montserrat is tested first
        { "Helvetica", "Regular", medium },
        { "", "Regular", medium },
    };

    for (auto& c : cases)
    {
        auto t = typefaceForFont (juce::Font (c.name, c.style, 18.0f));
        // ASSERT ends the test at the first request that yields no typeface, naming that request.
        ASSERT_NE (t, nullptr) << c.name << " / " << c.style;
        EXPECT_EQ (describe (t), juce::String (c.expected.name) + " / " + c.expected.style)
            << "for " << c.name << " / " << c.style;
    }
}

// Repeated loading must keep the first instances. The pointer taken before five more loads is the
// one handed out after, at a different height. Two terminal requests that differ in case and style
// share one face.
TEST (EmbeddedFonts, TypefacesAreMadeOnceAndShared)
{
    loadEmbeddedTypefaces();
    auto first = typefaceForFont (juce::Font ("Montserrat", "Bold", 12.0f));
    for (int i = 0; i < 5; ++i)
        loadEmbeddedTypefaces();

    EXPECT_EQ (typefaceForFont (juce::Font ("Montserrat", "Bold", 30.0f)).get(), first.get());
    EXPECT_EQ (typefaceForFont (juce::Font ("Menlo", "Regular", 15.0f)).get(),
               typefaceForFont (juce::Font ("menlo", "Bold", 9.0f)).get());
}

// Each maker's options carry the requested height and a shared embedded face; only the terminal
// font enables fallback, and its default height is 15.
TEST (EmbeddedFonts, MakersBindTheSharedFaceAtTheirHeight)
{
    struct Case
    {
        juce::FontOptions options;
        float height;
        Face face;
        bool fallback;
    };
    const Case cases[] = {
        { montserratMedium (18.0f), 18.0f, medium, false },
        { montserratMedium (17.0f), 17.0f, medium, false },
        { montserratBold (28.0f), 28.0f, bold, false },
        { makeTerminalFont(), 15.0f, terminal, true },
    };

    for (auto& c : cases)
    {
        // The options are turned into a Font, so the height and typeface are read as drawing code
        // would see them.
        juce::Font font = c.options;
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_EQ (describe (font.getTypefacePtr()), juce::String (c.face.name) + " / " + c.face.style);
        EXPECT_EQ (c.options.getFallbackEnabled(), c.fallback);
        // The font draws with the shared instance, never with a copy parsed again.
        EXPECT_EQ (font.getTypefacePtr().get(), typefaceForFont (font).get());
    }
}

TEST (EmbeddedFonts, RejectedFontDataGivesNoTypeface)
{
    // Plain text of the right kind of length, which must not parse as a font.
    const char junk[] = "this is not a font file at all, just some bytes.";
    EXPECT_EQ (typefaceFromFontData (junk, sizeof (junk)), nullptr);

    // A real face cut short is rejected too.
    auto medium = montserratMediumFont();
    // Only the first 64 bytes of a real face: truncated data must yield null as well.
    EXPECT_EQ (typefaceFromFontData (medium.data, 64), nullptr);
}

TEST (EmbeddedFonts, FilesAreTheExpectedFonts)
{
    // Exact sizes pin each embedded file, so a replaced font fails here first.
    EXPECT_EQ (montserratMediumFont().size, 330872u);
    EXPECT_EQ (montserratLightFont().size, 330888u);
    EXPECT_EQ (montserratBoldFont().size, 335788u);
    EXPECT_EQ (jostBlackFont().size, 61692u);

    // The terminal collection: "ttcf", four faces, in the order Regular, Bold, Oblique, Bold Oblique.
    auto ttc = menloFontCollection();
    // More than 12 bytes, so the header reads at offsets 0 to 11 stay inside the data.
    ASSERT_GT (ttc.size, 12u);
    auto* bytes = static_cast<const unsigned char*> (ttc.data);
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "ttcf");
    // The face count is stored big-endian at offset 8, after the tag and version.
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (bytes + 8), 4u);
}

// Each picture must decode with the given size and with or without an alpha channel.
TEST (EmbeddedImages, PicturesHaveTheirSizesAndColourTypes)
{
    struct Case
    {
        EmbeddedData file;
        int width, height;
        bool alpha;
    };
    const Case cases[] = {
        { mainBackgroundImage(), 1504, 1120, false },
        { splashImage(), 1504, 1120, false },
        { wordmarkImage(), 448, 30, true },
        { wordmarkAccentImage(), 448, 30, true },
    };

    for (auto& c : cases)
    {
        auto image = juce::ImageFileFormat::loadFrom (c.file.data, c.file.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (image.hasAlphaChannel(), c.alpha);
    }

    // The wordmarks are white and accent letters on a clear ground.
    auto white = juce::ImageFileFormat::loadFrom (wordmarkImage().data, wordmarkImage().size);
    auto accent = juce::ImageFileFormat::loadFrom (wordmarkAccentImage().data, wordmarkAccentImage().size);
    // The top-left corner is fully transparent.
    EXPECT_EQ (white.getPixelAt (0, 0).getAlpha(), 0);
    int whiteInk = 0, accentInk = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 448; ++x)
        {
            auto w = white.getPixelAt (x, y);
            auto a = accent.getPixelAt (x, y);
            // Only fully opaque pixels of exactly white, or exactly the accent value, count as
            // ink; the loops cover the 448 by 30 size checked above.
            whiteInk += (w.getAlpha() == 255 && w.getARGB() == 0xffffffff) ? 1 : 0;
            accentInk += (a.getAlpha() == 255 && a.getARGB() == 0xffd366ac) ? 1 : 0;
        }
    EXPECT_GT (whiteInk, 1000);
    EXPECT_GT (accentInk, 1000);
}

TEST (SettingsLocation, FollowsTheUsersConfigFolder)
{
    testsupport::ScratchFolder scratch;
    // getenv's pointer may not survive a later setenv, so its text is copied into saved first.
    auto* old = std::getenv ("XDG_CONFIG_HOME");
    juce::String saved = old != nullptr ? juce::String (old) : juce::String();

    setenv ("XDG_CONFIG_HOME", scratch.path().getFullPathName().toRawUTF8(), 1);
    // An absolute XDG_CONFIG_HOME gives <value>/Tamvox/<name>.settings.
    EXPECT_EQ (settingsFileNamed ("trimwell"), scratch.path().getChildFile ("Tamvox/trimwell.settings"));
    // Any name lands in the same folder that settingsFolder() reports.
    EXPECT_EQ (settingsFileNamed ("Rescale-trimwell").getParentDirectory(), settingsFolder());

    // A relative or empty value is ignored: the files go to the user's own config folder.
    for (auto* ignored : { "relative/config", "" })
    {
        // Each ignored value falls back to the user application data folder plus "Tamvox".
        setenv ("XDG_CONFIG_HOME", ignored, 1);
        EXPECT_EQ (settingsFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Tamvox"));
    }

    // Restores the old value, or removes the variable, so later tests see the environment they
    // started with.
    if (old != nullptr)
        setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
    else
        unsetenv ("XDG_CONFIG_HOME");
}
