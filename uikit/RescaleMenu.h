#pragma once

// The interface-size menu: a dark rounded panel holding one row per scale offered.
// Message thread only.

#include "uikit/RescaleMenuRow.h"

#include <memory>
#include <vector>

namespace tamRescale
{
class Menu : public juce::Component
{
public:
    Menu() = default;
    /** Deletes the rows from the last to the first. */
    ~Menu() override;

    /** Adds a row as a visible child at the end of the list. */
    Row& addRow (std::unique_ptr<Row> row);
    /** The rows, in list order. */
    const std::vector<std::unique_ptr<Row>>& getRows() const noexcept { return rows; }

    void paint (juce::Graphics&) override;

    static constexpr int width = 80, rowHeight = 32, padding = 4;
    /** The menu's height for n rows: n x 32 + 8. */
    static constexpr int heightFor (int numRows) noexcept { return numRows * rowHeight + 2 * padding; }

private:
    std::vector<std::unique_ptr<Row>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
};
}   // namespace tamRescale
