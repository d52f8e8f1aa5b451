// The main window's look-and-feel: drawings chosen by the style set on a control and its hover
// level, its fonts.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/ControlStyle.h"
#include "uikit/Palette.h"
#include "uikit/TamLookAndFeel.h"

#include <gtest/gtest.h>

using namespace Tamvox::ui;

namespace
{
// Scale 1.0 gives one image pixel per component pixel, so the coordinates the tests read match the
// control's own bounds. Children are left out, so only the look-and-feel's own drawing is checked.
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
}

::testing::AssertionResult near (juce::Colour actual, juce::uint32 expectedArgb, int tolerance = 2)
{
    // Both colours are compared channel by channel as 0–255 integers, each allowed to differ by at
    // most the tolerance.
    juce::Colour e (expectedArgb);
    auto diff = [] (int a, int b)
    { return std::abs (a - b); };
    // Alpha must always match. When the expected alpha is 0, the colour channels are ignored,
    // since any colour is invisible there. For example, an actual 0x00ff0000 passes against
    // 0x00000000.
    if (diff (actual.getAlpha(), e.getAlpha()) <= tolerance && (e.getAlpha() == 0 || (diff (actual.getRed(), e.getRed()) <= tolerance && diff (actual.getGreen(), e.getGreen()) <= tolerance && diff (actual.getBlue(), e.getBlue()) <= tolerance)))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel " << actual.toString() << ", expected " << e.toString();
}

// The window styles its controls by property; the cases below name the control whose style they
// give a button or slider.
void styleAs (juce::Button& button, const juce::String& name)
{
    // The name is set first so a failing case can be told apart. Any name not listed below gets no
    // style at all, which is how "someOtherButton" and "" stand for unstyled buttons.
    button.setName (name);
    if (name == "startStopButton" || name == "showFolderButton")
        setButtonStyle (button, ButtonStyle::outlined);
    else if (name == "saveLogButton" || name == "advancedCloseButton")
        setButtonStyle (button, ButtonStyle::quietFill);
    else if (name == "headerAreaButton")
        setButtonStyle (button, ButtonStyle::headerWash);
}

void styleAs (juce::Slider& slider, const juce::String& name)
{
    slider.setName (name);
    // Every name beginning with "advanced", such as "advancedPannedMonoSlider", gets the accent
    // track alongside the normalise target.
    if (name == "normaliseTargetSlider" || name.startsWith ("advanced"))
        setSliderLook (slider, SliderLook::accentTrack);
}

struct Fixture : public ::testing::Test
{
    // There is one look-and-feel per test. Each control below detaches it with setLookAndFeel
    // (nullptr) once its picture is taken.
    TamLookAndFeel laf;
};
}   // namespace

//==============================================================================
TEST_F (Fixture, ButtonBackgroundIsChosenByStyleAndHoverLevel)
{
    struct Case
    {
        const char* name;
        bool enabled;
        // A negative hover skips setting the property, so the style's rest look is drawn.
        double hover;   // < 0: no tamHoverA property
        juce::uint32 edge, inside;
    };
    const Case cases[] = {
        // START/STOP and SHOW FOLDER: a white outline, a white wash while hovered.
        { "startStopButton", true, -1, 0xffffffff, 0x00000000 },
        { "startStopButton", true, 0.0, 0xffffffff, 0x00000000 },
        { "showFolderButton", true, 1.0, 0xffffffff, 0x4dffffff },
        // Disabled: the faint fill and translucent grey outline, whatever the hover level.
        { "startStopButton", false, 1.0, 0xc24c4c4c, 0x0dffffff },
        // CLOSE and SAVE LOG: nothing at rest, a grey fill by hover level, no outline.
        { "saveLogButton", true, -1, 0x00000000, 0x00000000 },
        { "saveLogButton", true, 1.0, 0xff4c4c4c, 0xff4c4c4c },
        { "advancedCloseButton", true, 0.5, 0x804c4c4c, 0x804c4c4c },
        // The header area: a black wash by hover level only.
        { "headerAreaButton", true, 0.0, 0x00000000, 0x00000000 },
        { "headerAreaButton", true, 1.0, 0x80000000, 0x80000000 },
        // Any other button, without a style: none of the product drawings.
        { "someOtherButton", true, 1.0, 0x00000000, 0x00000000 },
    };

    for (auto& c : cases)
    {
        juce::TextButton button;
        button.setLookAndFeel (&laf);
        styleAs (button, c.name);
        button.setBounds (0, 0, 144, 48);
        button.setEnabled (c.enabled);
        // The property is stored as a double; the look-and-feel reads it as the hover level.
        if (c.hover >= 0)
            button.getProperties().set ("tamHoverA", c.hover);

        auto image = snapshot (button);
        // Pixel (2, 24) lies on the left outline at mid-height and (30, 24) well inside it. The
        // tolerance of 3 allows for blending. For a disabled START, the edge is 0xc24c4c4c: the
        // translucent grey outline.
        EXPECT_TRUE (near (image.getPixelAt (2, 24), c.edge, 3)) << c.name << " edge, hover " << c.hover;
        EXPECT_TRUE (near (image.getPixelAt (30, 24), c.inside, 3)) << c.name << " inside, hover " << c.hover;
        button.setLookAndFeel (nullptr);
    }
}

TEST_F (Fixture, StartStopTextFadesWhenDisabled)
{
    auto brightestText = [this] (bool enabled)
    {
        juce::TextButton button ("START");
        button.setLookAndFeel (&laf);
        styleAs (button, "startStopButton");
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button.setBounds (0, 0, 144, 48);
        button.setEnabled (enabled);
        auto image = snapshot (button);
        button.setLookAndFeel (nullptr);

        // Only alpha is measured, the brightest value in a 64 by 24 band around the centred label.
        // Enabled white text reaches 255 there.
        int most = 0;
        for (int y = 12; y < 36; ++y)   // the text band, clear of the outline
            for (int x = 40; x < 104; ++x)
                most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());
        return most;
    };

    EXPECT_EQ (brightestText (true), 255);
    // The disabled fill is 0x0d; text drawn at 0x40 over it stays well below full alpha.
    EXPECT_LE (brightestText (false), 0x4c);
    // The lower bound shows the disabled text is still drawn, not dropped.
    EXPECT_GT (brightestText (false), 0x20);
}

TEST_F (Fixture, FontsAreMontserratMediumAtTheNamedSizes)
{
    struct Case
    {
        const char* name;
        float height;
    };
    // The Case with an empty name has no style, so 18 is the size for any button outside the
    // quiet-fill pair.
    for (auto c : { Case { "advancedCloseButton", 17.0f }, Case { "saveLogButton", 17.0f },
                    Case { "startStopButton", 18.0f }, Case { "", 18.0f } })
    {
        juce::TextButton button;
        styleAs (button, c.name);
        // 48 is the button height the font is asked for. The expected sizes do not scale with it.
        auto font = laf.getTextButtonFont (button, 48);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height) << c.name;
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Medium") << c.name;
    }

    // A label given a bold 28 font is still drawn in Montserrat Medium 18.
    juce::Label label;
    // The family, style and size the label asks for are all overridden by the look-and-feel.
    label.setFont (juce::Font ("Montserrat", "Bold", 28.0f));
    auto font = laf.getLabelFont (label);
    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Montserrat");
    EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Medium");

    // Whatever family a font names, the look-and-feel draws it with an embedded face.
    EXPECT_EQ (laf.getTypefaceForFont (juce::Font ("Helvetica", "Regular", 12.0f))->getName(), "Montserrat");
}

TEST_F (Fixture, TogglesAreAccentBoxesFilledWhenOn)
{
    struct Case
    {
        bool on;
        double hover;
        juce::uint32 centre;
    };
    // All three cases share the accent outline. Only the centre changes: clear when off, solid
    // accent when on, and a white wash when off but fully hovered.
    for (auto c : { Case { false, 0.0, 0x00000000 }, Case { true, 0.0, 0xffd366ac }, Case { false, 1.0, 0x4dffffff } })
    {
        juce::ToggleButton toggle;
        toggle.setLookAndFeel (&laf);
        toggle.setBounds (0, 0, 24, 24);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.getProperties().set ("tamHoverA", c.hover);
        auto image = snapshot (toggle);
        toggle.setLookAndFeel (nullptr);

        EXPECT_TRUE (near (image.getPixelAt (12, 12), c.centre)) << "on " << c.on << " hover " << c.hover;
        // (12, 1) lies on the top edge of the 24 pixel box, inside the outline's stroke.
        EXPECT_TRUE (near (image.getPixelAt (12, 1), 0xffd366ac)) << "outline, on " << c.on;
    }
}

TEST_F (Fixture, ComboBoxIsBlackWithAccentOutlineAndWhiteArrow)
{
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.setBounds (0, 0, 168, 36);
    auto image = snapshot (box);
    box.setLookAndFeel (nullptr);

    EXPECT_TRUE (near (image.getPixelAt (1, 18), 0xffd366ac));          // outline
    EXPECT_TRUE (near (image.getPixelAt (120, 18), 0xff000000));        // body
    // The arrow sits 17 pixels in from the right edge, near the vertical middle of the 36 pixel
    // box.
    EXPECT_TRUE (near (image.getPixelAt (168 - 17, 17), 0xffffffff));   // arrow
}

TEST_F (Fixture, FineSliderThumbSitsTwelvePixelsInsideTheArea)
{
    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        double value;
        // Twelve pixels inside a 200 wide area drawn from x = 10 puts the thumb centre at 22 for
        // value 0 and 198 for value 1.
        int thumbX;   // where a white thumb centre is expected; -1: none of ours at either end
    };
    const Case cases[] = {
        { "normaliseTargetSlider", juce::Slider::LinearHorizontal, 0.0, 10 + 12 },
        { "normaliseTargetSlider", juce::Slider::LinearHorizontal, 1.0, 10 + 200 - 12 },
        { "advancedPannedMonoSlider", juce::Slider::LinearHorizontal, 1.0, 10 + 200 - 12 },
        { "normaliseTargetSlider", juce::Slider::LinearVertical, 0.0, -1 },
        { "someSlider", juce::Slider::LinearHorizontal, 0.0, -1 },
    };

    for (auto& c : cases)
    {
        juce::Slider slider;
        styleAs (slider, c.name);
        slider.setRange (0.0, 1.0);
        slider.setValue (c.value, juce::dontSendNotification);

        juce::Image image (juce::Image::ARGB, 220, 40, true);
        {
            juce::Graphics g (image);
            // The slider is drawn straight into a 220 by 40 image, bypassing the component, so the
            // area starts at x = 10 and leaves a margin to each side. The three zeroed slider
            // positions do not place the thumb. The cases expect it from the slider's own value.
            laf.drawLinearSlider (g, 10, 0, 200, 40, 0.0f, 0.0f, 0.0f, c.style, slider);
        }

        if (c.thumbX >= 0)
        {
            EXPECT_TRUE (near (image.getPixelAt (c.thumbX, 20), 0xffffffff)) << c.name << " " << c.value;
            // White pixels 10 to each side of the centre show the thumb is at least 21 pixels
            // wide.
            EXPECT_TRUE (near (image.getPixelAt (c.thumbX - 10, 20), 0xffffffff)) << c.name;
            EXPECT_TRUE (near (image.getPixelAt (c.thumbX + 10, 20), 0xffffffff)) << c.name;
            // Past the thumb the track shows: opaque accent left of the value, faint accent right.
            auto beyond = c.value > 0.5 ? image.getPixelAt (c.thumbX - 20, 20) : image.getPixelAt (c.thumbX + 20, 20);
            EXPECT_TRUE (near (beyond, c.value > 0.5 ? 0xffd366ac : 0x59d366ac, 3)) << c.name;
        }
        else
        {
            // Where our thumb would sit for value 0, an unstyled or vertical slider shows no white
            // even with a tolerance of 10.
            EXPECT_FALSE (near (image.getPixelAt (22, 20), 0xffffffff, 10)) << c.name;
        }
    }
}

TEST_F (Fixture, ComboMenuHighlightRoundsOnlyTheOuterCorners)
{
    struct Case
    {
        int items, id;
        bool topRounded, bottomRounded;
    };
    const Case cases[] = {
        { 3, 1, true, false },
        { 3, 2, false, false },
        { 3, 3, false, true },
        { 1, 1, true, true },
    };

    for (auto& c : cases)
    {
        juce::ComboBox box;
        // The item's position among the box's items decides the rounding. The box is passed as the
        // menu's target below.
        for (int i = 1; i <= c.items; ++i)
            box.addItem ("item " + juce::String (i), i);

        juce::PopupMenu::Item item;
        item.itemID = c.id;

        juce::Image image (juce::Image::ARGB, 100, 30, true);
        {
            juce::Graphics g (image);
            laf.drawPopupMenuItemWithOptions (g, { 0, 0, 100, 30 }, true, item,
                                              juce::PopupMenu::Options().withTargetComponent (&box));
        }

        const juce::uint32 highlight = 0x4cffffff, clear = 0;
        // (4, 2) and (4, 27) lie inside a rounded corner's cut-out but on the square fill
        // otherwise. The tolerance of 12 absorbs anti-aliasing at the curve.
        EXPECT_TRUE (near (image.getPixelAt (4, 2), c.topRounded ? clear : highlight, 12)) << "item " << c.id << " of " << c.items;
        EXPECT_TRUE (near (image.getPixelAt (4, 27), c.bottomRounded ? clear : highlight, 12)) << "item " << c.id << " of " << c.items;
        EXPECT_TRUE (near (image.getPixelAt (50, 15), highlight, 2)) << "item " << c.id;
        // The highlight keeps 3 pixels clear at both sides, inside the menu's outline.
        EXPECT_TRUE (near (image.getPixelAt (1, 15), clear)) << "item " << c.id;
    }
}

TEST_F (Fixture, WithoutHoverPropertyTheButtonStateGivesTheLevel)
{
    struct Case
    {
        const char* name;
        bool highlighted, down;
        juce::uint32 inside;
    };
    const Case cases[] = {
        { "startStopButton", true, false, 0x4dffffff },
        { "startStopButton", false, true, 0x4dffffff },
        { "saveLogButton", true, false, 0xff4c4c4c },
        { "saveLogButton", false, true, 0xff525252 },   // pressed: 255 - (255 - 0x4c) / 1.04
        { "headerAreaButton", true, false, 0x80000000 },
        { "headerAreaButton", false, true, 0x00000000 },   // only highlighting counts here
    };

    for (auto& c : cases)
    {
        juce::TextButton button;
        styleAs (button, c.name);
        button.setBounds (0, 0, 144, 48);

        juce::Image image (juce::Image::ARGB, 144, 48, true);
        {
            juce::Graphics g (image);
            // drawButtonBackground is called directly with no tamHoverA property. The red colour
            // argument shows up in none of the expected pixels. For the pressed quiet fill, (255 −
            // 76) / 1.04 ≈ 172.1, and 255 − 172.1 ≈ 82.9, which rounds to 0x52.
            laf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        }
        EXPECT_TRUE (near (image.getPixelAt (30, 24), c.inside)) << c.name << " highlighted " << c.highlighted << " down " << c.down;
    }
}
