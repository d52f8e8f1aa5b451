/*
 * Builds blurred rounded-rectangle pictures, caches them, and paints the layered panel from them.
 * makeShadowImage first looks in a map keyed by size, corner radius, blur radius and colour. On a
 * miss it draws the shape inside a margin, blurs it with stackBlur, stores it and trims the least
 * recently used entries. paintShadowedPanel asks for one picture per visible shadow, then paints
 * the fill, sheen, shade and outline inside the panel's clipped outline. The cache is a single
 * singleton built for single-threaded use and shared by every caller.
 */
#include "uikit/ShadowedPanel.h"

#include "uikit/StackBlur.h"

#include <map>
#include <tuple>

namespace Tamvox::ui
{
namespace
{
// Keys compare field by field in declaration order, so the map keeps one picture per distinct
// combination; the corner radius is stored in hundredths, so 12.5 becomes 1250.
struct ShadowKey
{
    int width, height, cornerHundredths, radius;
    juce::int32 colour;

    bool operator<(const ShadowKey& other) const
    {
        return std::tie (width, height, cornerHundredths, radius, colour)
               < std::tie (other.width, other.height, other.cornerHundredths, other.radius, other.colour);
    }
};

struct ShadowEntry
{
    juce::Image image;
    juce::uint64 lastUse = 0;
};

// Every distinct panel size adds pictures of a few megabytes, so the cache keeps only the most
// recently used ones; the panels in use at any time need far fewer than its capacity. It goes when
// JUCE's GUI support shuts down, before the pictures' leak checks run at exit.
struct ShadowCache : private juce::DeletedAtShutdown
{
    // Clearing the singleton pointer lets a later getInstance build a fresh cache instead of
    // handing back the deleted one.
    ~ShadowCache() override { clearSingletonInstance(); }

    std::map<ShadowKey, ShadowEntry> entries;
    // Goes up by one on every hit and every insertion; the entry with the smallest stamp is the
    // least recently used.
    juce::uint64 useCounter = 0;

    // Scans every entry for the smallest stamp and erases it, repeating until the map holds no
    // more than shadowCacheCapacity pictures.
    void trim()
    {
        while ((int) entries.size() > shadowCacheCapacity)
        {
            auto oldest = entries.begin();
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;

            entries.erase (oldest);
        }
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ShadowCache)
};

JUCE_IMPLEMENT_SINGLETON (ShadowCache)

ShadowCache& cache()
{
    return *ShadowCache::getInstance();
}

// The transparent border around the shape: a radius of 3 gives 12 pixels on each side, and any
// radius below 2 gives 10.
int margin (int radius)
{
    return 2 * juce::jmax (2, radius) + 6;
}
}   // namespace

juce::Image makeShadowImage (int width, int height, juce::Colour colour, int radius, float cornerRadius)
{
    width = juce::jmax (1, width);
    height = juce::jmax (1, height);
    const int r = juce::jmax (2, radius);

    auto& shadows = cache();
    const ShadowKey key { width, height, juce::roundToInt (cornerRadius * 100.0f), r, (juce::int32) colour.getARGB() };

    if (auto found = shadows.entries.find (key); found != shadows.entries.end())
    {
        found->second.lastUse = ++shadows.useCounter;
        return found->second.image;
    }

    const int p = margin (r);
    // Starts cleared to transparent; a software image keeps its pixels in memory, where stackBlur
    // edits them through BitmapData.
    juce::Image image (juce::Image::ARGB, width + 2 * p, height + 2 * p, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRoundedRectangle ((float) p, (float) p, (float) width, (float) height, cornerRadius);
    }

    // The margin keeps the blur of a radius above 254 inside the picture.
    stackBlur (image, juce::jmin (r, 254));

    // The new entry holds the largest stamp, so trim never drops the picture about to be returned.
    shadows.entries[key] = { image, ++shadows.useCounter };
    shadows.trim();
    return image;
}

int shadowCacheSize()
{
    return (int) cache().entries.size();
}

void clearShadowCache()
{
    cache().entries.clear();
}

void paintShadowedPanel (juce::Graphics& g, const PanelStyle& style, juce::Rectangle<float> bounds)
{
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    juce::Path outline;
    outline.addRoundedRectangle (bounds, style.cornerRadius);

    juce::Graphics::ScopedSaveState state (g);
    // Everything painted below, shadows included, shows only inside the rounded outline; the fill
    // is painted over the shadows, so they show only where the fill colours are translucent.
    g.reduceClipRegion (outline);

    for (auto* shadow : { &style.shadow1, &style.shadow2 })
    {
        if (shadow->colour.getAlpha() == 0)
            continue;

        // The picture's rectangle is the panel grown by spread on every side; a negative spread
        // that shrinks it to nothing still yields a 1 by 1 rectangle.
        const int iw = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, w + 2.0f * shadow->spread)));
        const int ih = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, h + 2.0f * shadow->spread)));
        auto image = makeShadowImage (iw, ih, shadow->colour, shadow->radius, style.cornerRadius);

        const int p = margin (shadow->radius);
        // Worked example: x 10, spread 4 and radius 3 give sx 6 and p 12, so the picture is drawn
        // at -6 and its rectangle starts 4 pixels left of the panel.
        const int sx = juce::roundToInt (x - shadow->spread);
        const int sy = juce::roundToInt (y - shadow->spread + shadow->offsetY);

        // The caller's current fill colours the shadow; the picture gives only its alpha.
        g.drawImageAt (image, sx - p, sy - p, true);
    }

    g.setGradientFill (juce::ColourGradient (style.fillTop, x, y, style.fillBottom, x, y + h, false));
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    const float ix = x + 1.5f, iy = y + 1.5f;
    const float iw = juce::jmax (0.0f, w - 3.0f), ih = juce::jmax (0.0f, h - 3.0f);
    const float cx = ix + iw / 2.0f;

    // For a 100-pixel-high panel the sheen fades out over the top 46 pixels and the shade darkens
    // the lowest 52, both inside the 1.5-pixel inner border.
    const float sheen = juce::jmin (ih, 0.46f * h);
    g.setGradientFill (juce::ColourGradient (style.highlight, cx, iy, style.highlight.withAlpha ((juce::uint8) 0), cx, iy + sheen, false));
    g.fillRect (juce::Rectangle<float> (ix, iy, iw, sheen));

    const float shadeHeight = juce::jmin (ih, 0.52f * h);
    const float top = iy + ih - shadeHeight;
    g.setGradientFill (juce::ColourGradient (style.shade.withAlpha ((juce::uint8) 0), cx, top, style.shade, cx, top + shadeHeight, false));
    g.fillRect (juce::Rectangle<float> (ix, top, iw, shadeHeight));

    // Half of the stroke falls outside the clip, leaving a crisp inner line.
    g.setColour (style.outline);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f),
                            style.cornerRadius, style.outlineThickness);
}
}   // namespace Tamvox::ui
