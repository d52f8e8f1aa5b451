/*
 * Draws the product's controls on top of LookAndFeel_V4: buttons according to the style that
 * getButtonStyle reads from each button, toggles, combo boxes and their menus, and the accent
 * slider track. Each override draws its own styles and hands every other case to the
 * LookAndFeel_V4 version. Hover washes scale with getHoverAmount, which reads a component property
 * when one is set and otherwise uses the live mouse state passed in as the default.
 * productTypefaceForFont resolves fonts for both this look-and-feel and the dialog one.
 */
#include "uikit/TamLookAndFeel.h"

#include "uikit/ComponentNames.h"
#include "uikit/ControlStyle.h"
#include "uikit/EmbeddedFonts.h"
#include "uikit/EmbeddedResources.h"
#include "uikit/OutlinedPanel.h"
#include "uikit/PanelMetrics.h"
#include "uikit/Palette.h"

using namespace Tamvox::ui;

namespace
{
// Every outline is stroked inside the bounds, so the bounds shrink by half of it.
juce::Rectangle<float> insetBounds (float width, float height)
{
    return outlinedArea ({ width, height });
}

juce::Rectangle<float> insetBounds (const juce::Component& c)
{
    return insetBounds ((float) c.getWidth(), (float) c.getHeight());
}

juce::Colour withAlphaByte (juce::Colour c, int alpha)
{
    return c.withAlpha ((juce::uint8) alpha);
}
}   // namespace

// A stored hoverAmountProperty wins over the default, so whoever owns the component can set
// in-between levels, such as 0.5 for half a wash; without the property the default is returned.
float getHoverAmount (const juce::Component& component, float defaultValue)
{
    if (auto* value = component.getProperties().getVarPointer (hoverAmountProperty))
        return (float) (double) *value;

    return defaultValue;
}

//==============================================================================
TamLookAndFeel::TamLookAndFeel()
{
    loadEmbeddedTypefaces();
    setDefaultSansSerifTypefaceName ("Montserrat");

    setColour (juce::ResizableWindow::backgroundColourId, backgroundColour);
    setColour (juce::Label::textColourId, juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::ComboBox::textColourId, juce::Colours::white);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::CaretComponent::caretColourId, accentColour);
    setColour (juce::Slider::thumbColourId, accentColour);
    setColour (juce::ScrollBar::thumbColourId, accentColour);
}

// Tries the embedded face that matches the font first, and falls back only when there is none.
juce::Typeface::Ptr productTypefaceForFont (const juce::Font& font)
{
    loadEmbeddedTypefaces();

    if (auto typeface = typefaceForFont (font))
        return typeface;

    // The fallback face is built from the embedded Montserrat Medium data on first use and shared
    // by every later call.
    static const juce::Typeface::Ptr medium = []
    {
        auto file = montserratMediumFont();
        return typefaceFromFontData (file.data, file.size);
    }();
    return medium;
}

juce::Typeface::Ptr TamLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return productTypefaceForFont (font);
}

//==============================================================================
void TamLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool isHighlighted, bool isDown)
{
    auto r = insetBounds (button);
    auto style = getButtonStyle (button);

    if (style == ButtonStyle::headerWash)
    {
        // Header buttons show only a black wash whose opacity is half the hover level, and nothing
        // at rest.
        auto h = getHoverAmount (button, isHighlighted ? 1.0f : 0.0f);
        if (h > 0.001f)
        {
            g.setColour (juce::Colours::black.withAlpha (0.5f * h));
            g.fillRoundedRectangle (r, metrics::smallCornerRadius);
        }
        return;
    }

    if (style == ButtonStyle::outlined)
    {
        auto bounds = button.getLocalBounds().toFloat();
        if (! button.isEnabled())
        {
            paintOutlinedPanel (g, bounds, withAlphaByte (juce::Colours::white, 0x0d), 0.0f, withAlphaByte (greyColour, 0xbf));
            return;
        }

        // Pressing forces the full level: a hover of 0.3 while pressed still gives 1.
        auto f = juce::jmax (isDown ? 1.0f : 0.0f, getHoverAmount (button, (isHighlighted || isDown) ? 1.0f : 0.0f));
        paintOutlinedPanel (g, bounds, juce::Colours::transparentBlack, f,
                            isDown ? withAlphaByte (juce::Colours::white, 0xa6) : juce::Colours::white);
        return;
    }

    if (style == ButtonStyle::quietFill)
    {
        // The grey's alpha follows the hover level, so at 0.4 it is 40% opaque; pressing only
        // brightens it slightly.
        auto t = juce::jlimit (0.0f, 1.0f, getHoverAmount (button, (isHighlighted || isDown) ? 1.0f : 0.0f));
        auto colour = juce::Colour::fromString ("#FF4C4C4C");
        if (isDown)
            colour = colour.brighter (0.04f);

        colour = colour.withAlpha (t);
        if (colour.getFloatAlpha() <= 0.001f)
            return;   // at rest these buttons show no background

        g.setColour (colour);
        g.fillRoundedRectangle (r, metrics::cornerRadius);
        return;
    }

    // Every other style gets the base drawing, always passed transparent black instead of the
    // button's colour.
    juce::LookAndFeel_V4::drawButtonBackground (g, button, juce::Colours::transparentBlack, isHighlighted, isDown);
}

// The height argument is ignored; only the style decides the text size.
juce::Font TamLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    if (getButtonStyle (button) == ButtonStyle::quietFill)
        return montserratMedium (metrics::quietButtonTextHeight);

    return montserratMedium (metrics::textHeight);
}

void TamLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    if (getButtonStyle (button) == ButtonStyle::outlined)
    {
        auto colour = button.findColour (juce::TextButton::textColourOffId);
        // A disabled outlined button dims its text to alpha 0x40, about a quarter.
        if (! button.isEnabled())
            colour = withAlphaByte (colour, 0x40);

        g.setFont (getTextButtonFont (button, button.getHeight()));
        g.setColour (colour);
        // The text keeps 8 pixels clear on each side and ends in an ellipsis when it is too wide.
        g.drawText (button.getButtonText(),
                    juce::Rectangle<int> (8, 0, juce::jmax (0, button.getWidth() - 16), juce::jmax (0, button.getHeight())),
                    juce::Justification::centred, true);
        return;
    }

    // Other styles get the base text with both highlight flags false.
    juce::LookAndFeel_V4::drawButtonText (g, button, false, false);
}

void TamLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool, bool)
{
    auto r = insetBounds (toggle);

    // The wash goes under the "on" fill, so this is not the outlined-panel order.
    auto h = getHoverAmount (toggle, toggle.isMouseOverOrDragging (true) ? 1.0f : 0.0f);
    if (h > 0.001f)
    {
        g.setColour (juce::Colours::white.withAlpha (metrics::hoverWashAlpha * h));
        g.fillRoundedRectangle (r, metrics::cornerRadius);
    }

    // An on toggle gets an accent fill over the wash; the accent outline is drawn in both states.
    if (toggle.getToggleState())
    {
        g.setColour (accentColour);
        g.fillRoundedRectangle (r, metrics::cornerRadius);
    }

    g.setColour (accentColour);
    g.drawRoundedRectangle (r, metrics::cornerRadius, metrics::outlineThickness);
}

//==============================================================================
void TamLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    auto r = insetBounds ((float) width, (float) height);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (r, metrics::smallCornerRadius);
    g.setColour (accentColour);
    g.drawRoundedRectangle (r, metrics::smallCornerRadius, metrics::outlineThickness);
}

void TamLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                         const juce::PopupMenu::Options& options)
{
    // Only menus opened from a combo box get the combo-box shape below; all other menus use the
    // plain background.
    if (dynamic_cast<juce::ComboBox*> (options.getTargetComponent()) == nullptr)
    {
        drawPopupMenuBackground (g, width, height);
        return;
    }

    g.setColour (juce::Colours::black);
    // The fill covers the whole area while the outline is inset, so the outline sits along the
    // fill's edge.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, metrics::cornerRadius);
    g.setColour (accentColour);
    g.drawRoundedRectangle (insetBounds ((float) width, (float) height), 10.5f, metrics::outlineThickness);
}

void TamLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                        bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                        bool, const juce::String& text, const juce::String&,
                                        const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (withAlphaByte (accentColour, 0x59));
        g.fillRect (area.getX(), area.getY() + area.getHeight() / 2, area.getWidth(), 1);
        return;
    }

    // The text and highlight sit 9 pixels in from the sides and 3 from the top and bottom.
    auto t = area.reduced (9, 3);

    if (isHighlighted)
    {
        g.setColour (withAlphaByte (juce::Colours::white, 0x4c));
        g.fillRoundedRectangle (t.toFloat(), 6.0f);
    }

    // Disabled items draw at half opacity.
    g.setColour (isActive ? juce::Colours::white : juce::Colours::white.withAlpha (128.0f / 255.0f));
    g.setFont (montserratMedium (metrics::textHeight));
    g.drawText (text, t, juce::Justification::centredLeft, true);

    if (isTicked)
    {
        g.setColour (accentColour);
        // The tick is a 9-pixel dot, 13 pixels in from the left edge and centred vertically.
        g.fillEllipse ((float) area.getX() + 13.0f, (float) area.getY() + (float) area.getHeight() / 2.0f - 4.5f, 9.0f, 9.0f);
    }
}

void TamLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                   const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    auto* box = dynamic_cast<juce::ComboBox*> (options.getTargetComponent());

    if (box == nullptr)
    {
        juce::LookAndFeel_V4::drawPopupMenuItemWithOptions (g, area, isHighlighted, item, options);
        return;
    }

    // A combo box's highlight follows the menu's rounded corners at the first and last item.
    if (isHighlighted && ! item.isSeparator)
    {
        // First and last are found by comparing the item's ID with the box's first and last IDs;
        // an empty box marks neither.
        auto n = box->getNumItems();
        auto first = n > 0 && item.itemID == box->getItemId (0);
        auto last = n > 0 && item.itemID == box->getItemId (n - 1);
        // Trims the highlight clear of the menu's rounded outline: with a border of 1 the first
        // item loses 2 pixels at the top, and a border of 3 or more trims nothing.
        auto inset = (float) juce::jmax (0, 3 - getPopupMenuBorderSizeWithOptions (options));

        juce::Rectangle<float> h ((float) area.getX() + 3.0f, (float) area.getY(),
                                  (float) juce::jmax (0, area.getWidth() - 6), (float) juce::jmax (0, area.getHeight()));
        if (first)
            h.removeFromTop (juce::jmin (inset, h.getHeight()));
        if (last)
            h.removeFromBottom (juce::jmin (inset, h.getHeight()));

        juce::Path path;
        // Only the corners at the menu's outer ends are rounded, so items in the middle get a
        // plain rectangle.
        path.addRoundedRectangle (h.getX(), h.getY(), h.getWidth(), h.getHeight(), 9.0f, 9.0f,
                                  first, first, last, last);
        g.setColour (withAlphaByte (juce::Colours::white, 0x4c));
        g.fillPath (path);
    }

    // Passing isHighlighted as false stops drawPopupMenuItem from painting its square highlight
    // over the rounded one.
    drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, false, item.isTicked, false,
                       item.text, item.shortcutKeyDescription, item.image.get(), nullptr);
}

//==============================================================================
void TamLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    juce::Rectangle<float> all (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (all, metrics::cornerRadius);

    // The wash goes over the black body and under the outline and the arrow.
    auto h = getHoverAmount (box, box.isMouseOverOrDragging (true) ? 1.0f : 0.0f);
    if (h > 0.001f)
    {
        g.setColour (juce::Colours::white.withAlpha (metrics::hoverWashAlpha * h));
        g.fillRoundedRectangle (all, metrics::cornerRadius);
    }

    g.setColour (accentColour);
    g.drawRoundedRectangle (insetBounds ((float) width, (float) height), 10.5f, metrics::outlineThickness);

    // The arrow sits in the middle of the rightmost 33 pixels.
    juce::Point<float> c ((float) width - 16.5f, (float) height / 2.0f);
    juce::Path arrow;
    // A downward triangle 12 pixels wide and 7.5 high, its top edge 3 pixels above the middle.
    arrow.addTriangle (c.x - 6.0f, c.y - 3.0f, c.x + 6.0f, c.y - 3.0f, c.x, c.y + 4.5f);
    g.setColour (juce::Colours::white);
    g.fillPath (arrow);
}

juce::Font TamLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return montserratMedium (metrics::textHeight);
}

void TamLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label runs from 2 pixels in to 37 pixels short of the right edge, which keeps the text
    // clear of the arrow.
    label.setBounds (2, 2, box.getWidth() - 39, box.getHeight() - 3);

    auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);

    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centredLeft);
    // The left border is the width of fiveSpaces in the box's font, so the indent follows the font
    // size.
    label.setBorderSize ({ 0, juce::roundToInt (font.getStringWidthFloat (fiveSpaces)), 0, 0 });
}

juce::PopupMenu::Options TamLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The menu opens downwards, 2 pixels below the box, at least as wide as the box, in one
    // column, with rows as tall as the label.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withTargetScreenArea (box.getScreenBounds().translated (0, 2))
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
        .withItemThatMustBeVisible (1)
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight());
}

juce::Font TamLookAndFeel::getLabelFont (juce::Label&)
{
    return montserratMedium (metrics::textHeight);
}

//==============================================================================
void TamLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPos, float minSliderPos, float maxSliderPos,
                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only horizontal sliders tagged accentTrack get the custom drawing; every other slider uses
    // the base version.
    if (style != juce::Slider::LinearHorizontal || getSliderLook (slider) != SliderLook::accentTrack)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The position comes from the value itself, clamped to 0..1, not from sliderPos.
    auto p = (float) juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (slider.getValue()));
    auto cy = (float) y + (float) height * 0.5f;
    auto x0 = (float) x + 12.0f;   // the thumb's radius keeps it inside the area at both ends
    auto x1 = (float) (x + width) - 12.0f;
    // One 6-pixel stroke with round ends draws both the dim full track and the accent part up to
    // the value.
    juce::PathStrokeType stroke (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath (x0, cy);
    track.lineTo (x1, cy);
    g.setColour (withAlphaByte (accentColour, 0x59));
    g.strokePath (track, stroke);

    // Worked example: x 0, width 224 and a value at a quarter give x0 12, x1 212 and the thumb
    // centre at 62.
    auto vx = x0 + (x1 - x0) * p;
    juce::Path value;
    value.startNewSubPath (x0, cy);
    value.lineTo (vx, cy);
    g.setColour (accentColour);
    g.strokePath (value, stroke);

    g.setColour (juce::Colours::white);
    // The thumb is a 24-pixel white circle centred on the value point, drawn last so it covers the
    // track.
    g.fillEllipse (vx - 12.0f, cy - 12.0f, 24.0f, 24.0f);
}
