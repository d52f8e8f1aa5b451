/*
 * Owns the menu's rows as visible children and paints its dark rounded background, with the same
 * 12-pixel corners the first and last rows use.
 */
#include "uikit/RescaleMenu.h"

#include "uikit/Palette.h"

namespace tamRescale
{
Menu::~Menu()
{
    // Rows are destroyed newest first, before the Component base tears down.
    while (! rows.empty())
        rows.pop_back();
}

Row& Menu::addRow (std::unique_ptr<Row> row)
{
    addAndMakeVisible (*row);
    rows.push_back (std::move (row));
    return *rows.back();
}

void Menu::paint (juce::Graphics& g)
{
    g.setColour (Tamvox::ui::scaleMenuColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
}
}   // namespace tamRescale
