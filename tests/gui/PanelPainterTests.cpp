// The shadowed panel painter: the stack blur against a plain reference blur, the shadow cache and
// its bound, and what a painted panel looks like.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/OutlinedPanel.h"
#include "uikit/ShadowedPanel.h"
#include "uikit/StackBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tamvox::ui;

namespace
{
// The unblurred picture that makeShadowImage starts from.
juce::Image sharpShadow (int width, int height, juce::Colour colour, int r, float cornerRadius)
{
    const int p = 2 * r + 6;
    juce::Image image (juce::Image::ARGB, width + 2 * p, height + 2 * p, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (colour);
    g.fillRoundedRectangle ((float) p, (float) p, (float) width, (float) height, cornerRadius);
    return image;
}

// A triangular kernel of radius r, edge pixels repeated, rows then columns, in doubles: what the
// stack blur approximates with integers.
std::vector<double> referenceBlurAlpha (const juce::Image& image, int r)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<double> a ((size_t) (w * h)), tmp ((size_t) (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[(size_t) (y * w + x)] = image.getPixelAt (x, y).getAlpha();

    const double norm = (double) (r + 1) * (double) (r + 1);
    auto pass = [&] (const std::vector<double>& in, std::vector<double>& out, bool rows)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                double sum = 0.0;
                for (int i = -r; i <= r; ++i)
                {
                    const int sx = rows ? juce::jlimit (0, w - 1, x + i) : x;
                    const int sy = rows ? y : juce::jlimit (0, h - 1, y + i);
                    sum += (double) (r + 1 - std::abs (i)) * in[(size_t) (sy * w + sx)];
                }
                out[(size_t) (y * w + x)] = sum / norm;
            }
    };
    pass (a, tmp, true);
    pass (tmp, a, false);
    return a;
}
}   // namespace

TEST (StackBlur, FactorsDivideByTheKernelWeight)
{
    // multiplier / 2^shift is 1 / (r + 1)^2, rounded up, with the largest shift that keeps the
    // multiplier within 512.
    for (int r = 0; r <= 254; ++r)
    {
        const auto weight = (juce::int64) (r + 1) * (r + 1);
        const auto mul = (juce::int64) stackBlurMultiplier (r);
        const auto shift = stackBlurShift (r);
        EXPECT_EQ (mul, ((juce::int64) 1 << shift) / weight + ((((juce::int64) 1 << shift) % weight) != 0 ? 1 : 0)) << r;
        EXPECT_LE (mul, 512) << r;
        EXPECT_GT (((juce::int64) 1 << (shift + 1)) / weight + 1, 512) << r;
    }
}

TEST (ShadowImage, MatchesAReferenceBlurWithTheSameMargins)
{
    struct Case
    {
        int width, height, radius;
        float corner;
        juce::uint32 argb;
    };
    const Case cases[] = {
        { 1, 1, 0, 0.0f, 0xff000000 },
        { 6, 4, 2, 2.0f, 0x7a000000 },
        { 12, 5, 5, 12.0f, 0x3b000000 },
        { 20, 14, 9, 4.0f, 0xffffffff },
        { 9, 30, 3, 1.5f, 0x80d366ac },
    };

    clearShadowCache();
    for (auto& c : cases)
    {
        const int r = juce::jmax (2, c.radius);
        const int p = 2 * r + 6;
        auto image = makeShadowImage (c.width, c.height, juce::Colour (c.argb), c.radius, c.corner);

        ASSERT_EQ (image.getWidth(), c.width + 4 * r + 12);
        ASSERT_EQ (image.getHeight(), c.height + 4 * r + 12);
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);

        auto reference = referenceBlurAlpha (sharpShadow (c.width, c.height, juce::Colour (c.argb), r, c.corner), r);
        int worst = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                worst = juce::jmax (worst, std::abs ((int) image.getPixelAt (x, y).getAlpha()
                                                     - (int) std::lround (reference[(size_t) (y * image.getWidth() + x)])));
        EXPECT_LE (worst, 2) << c.width << "x" << c.height << " r" << c.radius;

        // The margin is wide enough that the blur never reaches the picture's edge.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() / 2).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (p + c.width / 2, p + c.height / 2).getAlpha(), 0);
    }
}

TEST (ShadowImage, SmallRadiiAndHugeRadii)
{
    clearShadowCache();

    // Radii 0, 1 and 2 are all radius 2: one picture with a margin of 10.
    auto r0 = makeShadowImage (30, 20, juce::Colours::black, 0, 12.0f);
    EXPECT_EQ (makeShadowImage (30, 20, juce::Colours::black, 1, 12.0f), r0);
    EXPECT_EQ (makeShadowImage (30, 20, juce::Colours::black, 2, 12.0f), r0);
    EXPECT_EQ (r0.getWidth(), 30 + 20);
    EXPECT_EQ (shadowCacheSize(), 1);

    // Sizes below 1 count as 1.
    auto empty = makeShadowImage (0, -5, juce::Colours::black, 2, 12.0f);
    EXPECT_EQ (empty.getWidth(), 1 + 20);
    EXPECT_EQ (empty.getHeight(), 1 + 20);

    // Above 254 the blur stops growing, the margin does not.
    auto huge = makeShadowImage (4, 4, juce::Colours::black, 300, 0.0f);
    EXPECT_EQ (huge.getWidth(), 4 + 4 * 300 + 12);
    EXPECT_EQ (huge.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (ShadowImage, CacheKeepsOnlyTheMostRecentlyUsed)
{
    clearShadowCache();

    auto first = makeShadowImage (100, 40, juce::Colours::black, 8, 12.0f);
    for (int i = 0; i < 3 * shadowCacheCapacity; ++i)
    {
        makeShadowImage (50 + i, 30, juce::Colours::black, 8, 12.0f);
        // Used again and again, the first picture stays.
        EXPECT_EQ (makeShadowImage (100, 40, juce::Colours::black, 8, 12.0f), first);
        EXPECT_LE (shadowCacheSize(), shadowCacheCapacity);
    }
    EXPECT_EQ (shadowCacheSize(), shadowCacheCapacity);

    // An evicted picture is made again; the copy its caller held is still whole.
    auto oldest = makeShadowImage (50, 30, juce::Colours::black, 8, 12.0f);
    EXPECT_TRUE (oldest.isValid());
    EXPECT_EQ (shadowCacheSize(), shadowCacheCapacity);

    // Corner radius and colour are part of the key.
    clearShadowCache();
    makeShadowImage (10, 10, juce::Colours::black, 4, 12.0f);
    makeShadowImage (10, 10, juce::Colours::black, 4, 12.004f);
    EXPECT_EQ (shadowCacheSize(), 1);
    makeShadowImage (10, 10, juce::Colours::black, 4, 12.01f);
    makeShadowImage (10, 10, juce::Colour (0xfe000000), 4, 12.0f);
    EXPECT_EQ (shadowCacheSize(), 3);
}

TEST (ShadowedPanel, PaintsInsideItsOutlineAndRestoresTheContext)
{
    clearShadowCache();

    juce::Image canvas (juce::Image::ARGB, 300, 200, true, juce::SoftwareImageType());
    juce::Graphics g (canvas);
    g.fillAll (juce::Colours::white);

    const juce::Rectangle<float> panel (50.0f, 40.0f, 200.0f, 120.0f);
    paintShadowedPanel (g, standardPanelStyle, panel);

    // Two shadows, two pictures; the same panel again makes none, one pixel taller two more.
    EXPECT_EQ (shadowCacheSize(), 2);
    paintShadowedPanel (g, standardPanelStyle, panel);
    EXPECT_EQ (shadowCacheSize(), 2);
    paintShadowedPanel (g, standardPanelStyle, panel.withHeight (121.0f));
    EXPECT_EQ (shadowCacheSize(), 4);

    // The clip is restored: drawing outside the panel works again.
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, 10, 10);
    EXPECT_EQ (canvas.getPixelAt (5, 5).getARGB(), 0xffff0000);

    // Nothing outside the panel's rounded outline: not beside it, not in a corner's cut.
    EXPECT_EQ (canvas.getPixelAt (40, 100).getARGB(), 0xffffffff);
    EXPECT_EQ (canvas.getPixelAt (150, 170).getARGB(), 0xffffffff);
    EXPECT_EQ (canvas.getPixelAt (51, 41).getARGB(), 0xffffffff);

    // Inside: dark glass over white, darker at the bottom, where the shade and the shifted
    // shadows fall.
    auto top = canvas.getPixelAt (150, 50), bottom = canvas.getPixelAt (150, 150);
    EXPECT_LT (top.getBrightness(), 0.35f);
    EXPECT_LT (bottom.getBrightness(), top.getBrightness());

    // The outline is a light line at the very edge.
    EXPECT_GT (canvas.getPixelAt (150, 40).getBrightness(), canvas.getPixelAt (150, 43).getBrightness());
}

TEST (ShadowedPanel, EmptyPanelsAndInvisibleShadows)
{
    clearShadowCache();
    juce::Image canvas (juce::Image::ARGB, 60, 60, true, juce::SoftwareImageType());
    juce::Graphics g (canvas);

    // A panel without width or height still paints, making its 1-pixel shadows.
    paintShadowedPanel (g, standardPanelStyle, { 10.0f, 10.0f, 0.0f, 0.0f });
    EXPECT_EQ (shadowCacheSize(), 2);
    EXPECT_EQ (canvas.getPixelAt (10, 10).getAlpha(), 0);

    // A shadow with alpha 0 is not drawn and makes no picture.
    auto style = standardPanelStyle;
    style.shadow1.colour = juce::Colours::transparentBlack;
    clearShadowCache();
    paintShadowedPanel (g, style, { 10.0f, 10.0f, 40.0f, 40.0f });
    EXPECT_EQ (shadowCacheSize(), 1);
}

//==============================================================================
TEST (OutlinedPanel, FillWashAndOutlineInsideTheBounds)
{
    EXPECT_EQ (outlinedArea ({ 10.0f, 20.0f, 100.0f, 50.0f }), juce::Rectangle<float> (11.5f, 21.5f, 97.0f, 47.0f));
    EXPECT_EQ (outlinedArea ({ 0.0f, 0.0f, 2.0f, 1.0f }), juce::Rectangle<float> (1.5f, 1.5f, 0.0f, 0.0f));

    struct Case
    {
        const char* what;
        juce::Colour fill;
        float hover;
        juce::Colour outline;
        juce::uint32 inside, onOutline;
    };
    const Case cases[] = {
        { "black panel, grey outline", juce::Colours::black, 0.0f, juce::Colour (0xff4c4c4c), 0xff000000, 0xff4c4c4c },
        { "black panel, full wash", juce::Colours::black, 1.0f, juce::Colour (0xff4c4c4c), 0xff4c4c4c, 0xff4c4c4c },
        { "no fill, a wash below 0.001 draws nothing", juce::Colours::transparentBlack, 0.0005f, juce::Colours::white, 0x00000000, 0xffffffff },
        { "no outline", juce::Colours::black, 0.0f, juce::Colours::transparentBlack, 0xff000000, 0xff000000 },
    };
    for (auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 120, 60, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            paintOutlinedPanel (g, { 0.0f, 0.0f, 120.0f, 60.0f }, c.fill, c.hover, c.outline);
        }
        // The 3-pixel outline covers x 0 to 3 at mid height; the corner outside it stays clear.
        EXPECT_EQ (image.getPixelAt (60, 30).getARGB(), c.inside) << c.what;
        EXPECT_EQ (image.getPixelAt (2, 30).getARGB(), c.onOutline) << c.what;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << c.what;
    }
}
