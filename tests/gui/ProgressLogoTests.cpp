// The progress logo: where the accent wordmark ends for a progress fraction, and what is drawn.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/DesignLayout.h"
#include "mainwindow/ProgressLogoComponent.h"
#include "uikit/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::Image decode (Tamvox::ui::EmbeddedData file)
{
    return juce::ImageCache::getFromMemory (file.data, (int) file.size);
}

struct Logo
{
    Logo()
    {
        logo.baseWordmark = decode (Tamvox::ui::wordmarkImage());
        logo.accentWordmark = decode (Tamvox::ui::wordmarkAccentImage());
        logo.setBounds (design::progressLogo.withPosition (0, 0));
    }

    juce::Image at (double p)
    {
        progress = p;
        return logo.createComponentSnapshot (logo.getLocalBounds(), false, 1.0f);
    }

    double progress = 0.0;
    ProgressLogoComponent logo { &progress };
};

/** Under a different clip the renderer may blend anti-aliased edges a few steps apart, hence a
    little tolerance per channel; white against the accent colour differs by far more.
*/
bool sameColumn (const juce::Image& a, const juce::Image& b, int x)
{
    for (int y = 0; y < a.getHeight(); ++y)
    {
        auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
        for (auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
            if (std::abs (d) > 8)
                return false;
    }
    return true;
}
} // namespace

TEST (ProgressLogo, FillEdgeRoundsHalvesAwayFromZero)
{
    struct Case
    {
        double p;
        int width, edge;
    };
    const Case cases[] = {
        { 0.0, 336, 0 }, { 0.5, 336, 168 }, { 1.0, 336, 336 }, { -0.5, 336, 0 }, { 1.5, 336, 336 },
        { 0.001, 336, 0 },          // 0.336 rounds to nothing
        { 0.5, 5, 3 },              // 2.5: away from zero, not to even
        { 0.5, 1, 1 },              // 0.5
        { 1.0 / 672.0, 336, 1 },    // 0.5
        { 3.0 / 672.0, 336, 2 },    // 1.5
    };
    for (auto& c : cases)
        EXPECT_EQ (ProgressLogoComponent::fillEdge (c.p, c.width), c.edge) << c.p << " of " << c.width;
}

TEST (ProgressLogo, AccentWordmarkIsUncoveredUpToTheProgress)
{
    Logo l;
    ASSERT_TRUE (l.logo.baseWordmark.isValid());
    ASSERT_TRUE (l.logo.accentWordmark.isValid());

    auto none = l.at (0.0), half = l.at (0.5), full = l.at (1.0);
    EXPECT_NE (none.getWidth(), 0);

    int columnsWithAccent = 0;
    for (int x = 0; x < 336; ++x)
    {
        if (! sameColumn (none, full, x))
            ++columnsWithAccent;
        if (x < 168)
            EXPECT_TRUE (sameColumn (half, full, x)) << "column " << x;
        else
            EXPECT_TRUE (sameColumn (half, none, x)) << "column " << x;
    }
    // The wordmark has ink across much of its width.
    EXPECT_GT (columnsWithAccent, 100);

    // Below zero and above one are the same as zero and one.
    auto below = l.at (-1.0), above = l.at (3.0);
    for (int x = 0; x < 336; x += 5)
    {
        EXPECT_TRUE (sameColumn (below, none, x));
        EXPECT_TRUE (sameColumn (above, full, x));
    }
}

TEST (ProgressLogo, AccentIsDrawnWithoutTheWhiteWordmark)
{
    Logo l;
    l.logo.baseWordmark = {};
    auto none = l.at (0.0), full = l.at (1.0);

    int transparent = 0, accent = 0;
    for (int y = 0; y < none.getHeight(); ++y)
        for (int x = 0; x < none.getWidth(); ++x)
        {
            transparent += none.getPixelAt (x, y).getAlpha() == 0 ? 1 : 0;
            accent += full.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
        }
    EXPECT_EQ (transparent, none.getWidth() * none.getHeight());
    EXPECT_GT (accent, 100);
}
