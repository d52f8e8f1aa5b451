// The progress logo: where the accent wordmark ends for a progress fraction, and what is drawn.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/DesignLayout.h"
#include "mainwindow/MainComponent.h"
#include "mainwindow/ProgressLogoComponent.h"
#include "uikit/EmbeddedResources.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/gui/support/Artefacts.h"

#include <gtest/gtest.h>

// Gives a test reach into MainComponent's private progress value and its logo through references.
// A test can then set the fraction the logo reads and inspect the logo directly. It holds a
// reference, so it must not outlive the component it was made from.
struct MainComponentTestAccess
{
    MainComponent& m;

    double& progress() { return m.progress; }
    ProgressLogoComponent& logo() { return m.progressLogo; }
};

namespace
{
// Decodes an embedded resource through JUCE's image cache, narrowing the size to int for that
// call. A resource that fails to decode gives an invalid image, which the tests check with isValid
// before relying on it.
juce::Image decode (Tamvox::ui::EmbeddedData file)
{
    return juce::ImageCache::getFromMemory (file.data, (int) file.size);
}

// A logo with no window around it. It loads both wordmarks and takes the design's logo rectangle
// moved to the origin. It reads its fraction through a pointer to its own progress member.
struct Logo
{
    Logo()
    {
        logo.baseWordmark = decode (Tamvox::ui::wordmarkImage());
        logo.accentWordmark = decode (Tamvox::ui::wordmarkAccentImage());
        logo.setBounds (design::progressLogo.withPosition (0, 0));
    }

    // Sets the fraction, then paints the component off screen at scale 1 without its children.
    // Each call paints afresh, so snapshots taken earlier keep what they showed.
    juce::Image at (double p)
    {
        progress = p;
        return logo.createComponentSnapshot (logo.getLocalBounds(), false, 1.0f);
    }

    double progress = 0.0;
    // The logo is declared after progress, so the value it points at is built before it and
    // destroyed after it.
    ProgressLogoComponent logo { &progress };
};

/** Pixels in the accent colour (pink: far more red than green), in columns [from, to). */
int accentPixels (const juce::Image& image, int from, int to)
{
    int n = 0;
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto c = image.getPixelAt (x, y);
            // Alpha above 64 skips faint anti-aliased fringes. A red-minus-green gap above 40
            // tells the pink accent apart from pixels whose red and green are close, such as the
            // white base wordmark.
            n += (c.getAlpha() > 64 && c.getRed() - c.getGreen() > 40) ? 1 : 0;
        }
    return n;
}
}   // namespace

TEST (ProgressLogo, FillEdgeRoundsHalvesAwayFromZero)
{
    struct Case
    {
        double p;
        int width, edge;
    };
    // Each row is a fraction, a width in pixels and the expected edge. Fractions below 0 or above
    // 1 give the ends, and exact halves go up: 1/672 of 336 is 0.5 and gives 1, while 3/672 of 336
    // is 1.5 and gives 2.
    const Case cases[] = {
        { 0.0, 336, 0 }, { 0.5, 336, 168 }, { 1.0, 336, 336 }, { -0.5, 336, 0 }, { 1.5, 336, 336 }, { 0.001, 336, 0 },   // 0.336 rounds to nothing
        { 0.5, 5, 3 },                                                                                                   // 2.5: away from zero, not to even
        { 0.5, 1, 1 },                                                                                                   // 0.5
        { 1.0 / 672.0, 336, 1 },                                                                                         // 0.5
        { 3.0 / 672.0, 336, 2 },                                                                                         // 1.5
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

    EXPECT_EQ (accentPixels (none, 0, 336), 0);
    // More than 500 accent pixels at full shows the accent really drew, so the zero counts
    // elsewhere in this test mean something.
    EXPECT_GT (accentPixels (full, 0, 336), 500);

    // At one half the accent ends at x = 168: what lies left of it is the full logo's accent,
    // right of it there is none.
    EXPECT_EQ (accentPixels (half, 168, 336), 0);
    EXPECT_GT (accentPixels (full, 168, 336), 100);
    // The tolerance of 4 allows for anti-aliasing where the accent is cut off at the edge.
    EXPECT_NEAR (accentPixels (half, 0, 168), accentPixels (full, 0, 168), 4);

    for (auto p : { 0.25, 0.75 })
    {
        // The edge comes from the component's own rounding, so these checks follow whatever
        // fillEdge gives for 0.25 and 0.75.
        auto edge = ProgressLogoComponent::fillEdge (p, 336);
        auto image = l.at (p);
        EXPECT_EQ (accentPixels (image, edge, 336), 0) << p;
        EXPECT_NEAR (accentPixels (image, 0, edge), accentPixels (full, 0, edge), 4) << p;
    }

    // For a look: the logo half filled, on the window's background colour.
    juce::Image shot (juce::Image::RGB, 336, 24, true);
    {
        juce::Graphics g (shot);
        g.fillAll (juce::Colour (0xff161616));
        g.drawImageAt (half, 0, 0);
    }
    testsupport::saveArtefact (shot.rescaled (672, 48), "progress-logo-half.png");

    // Below zero and above one are the same as zero and one.
    EXPECT_EQ (accentPixels (l.at (-1.0), 0, 336), 0);
    EXPECT_EQ (accentPixels (l.at (3.0), 0, 336), accentPixels (full, 0, 336));
}

TEST (ProgressLogo, AccentIsDrawnWithoutTheWhiteWordmark)
{
    Logo l;
    // With the base image emptied, only the accent can put pixels down, so at zero every pixel
    // must stay fully transparent.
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

TEST (ProgressLogo, TheWindowShowsItsProgress)
{
    MainComponent main;
    finishStartupSplash (main);
    MainComponentTestAccess a { main };
    EXPECT_EQ (a.logo().getBounds(), design::progressLogo);
    // The logo must read the window's own progress field through a pointer, so writing that field
    // below changes what it paints.
    EXPECT_EQ (a.logo().progressSource, &a.progress());

    a.progress() = 0.5;
    // Writing a plain double notifies nothing, so a repaint is asked for before the snapshot.
    a.logo().repaint();
    auto shot = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
    testsupport::saveArtefact (shot, "window-progress-half.png");

    // Cutting the window snapshot to the logo's rectangle lets the same column ranges, 0..168 and
    // 168..336, apply as for the detached logo.
    auto logo = shot.getClippedImage (design::progressLogo);
    EXPECT_GT (accentPixels (logo, 0, 168), 100);
    EXPECT_EQ (accentPixels (logo, 168, 336), 0);
}
