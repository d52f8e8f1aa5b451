#pragma once

// The component names by which the look-and-feel, the window's hover and flash rules and the tests
// recognise controls, and the property that carries a control's hover level. Spelled once, here.

#include <juce_core/juce_core.h>

namespace Tamvox::ui::names
{
constexpr const char* startStopButton = "startStopButton";
constexpr const char* showFolderButton = "showFolderButton";
constexpr const char* saveLogButton = "saveLogButton";
constexpr const char* headerAreaButton = "headerAreaButton";
constexpr const char* normaliseTargetSlider = "normaliseTargetSlider";
constexpr const char* normaliseTargetBox = "normaliseTargetBox";
constexpr const char* advancedCorrSlider = "advancedCorrSlider";
constexpr const char* advancedSideMidSlider = "advancedSideMidSlider";
constexpr const char* advancedChunkSlider = "advancedChunkSlider";
constexpr const char* advancedPannedMonoSlider = "advancedPannedMonoSlider";
constexpr const char* advancedCloseButton = "advancedCloseButton";

// The choosers' parts.
constexpr const char* chooserPathBox = "chooserPathBox";
constexpr const char* chooserUpButton = "chooserUpButton";
constexpr const char* chooserFileList = "chooserFileList";
constexpr const char* chooserFileNameBox = "chooserFileNameBox";
constexpr const char* chooserFileNameLabel = "chooserFileNameLabel";
constexpr const char* chooserActionButton = "chooserActionButton";
constexpr const char* chooserCancelButton = "chooserCancelButton";
constexpr const char* chooserNewFolderButton = "chooserNewFolderButton";
constexpr const char* chooserNotice = "chooserNotice";
constexpr const char* chooserNoticeTextBox = "chooserNoticeTextBox";
}   // namespace Tamvox::ui::names

namespace Tamvox::ui
{
/** The component property (a double from 0 to 1) holding a control's hover level; written by the
    window's hover animator, read by the look-and-feel and the caption labels.
*/
inline const juce::Identifier hoverAmountProperty { "tamHoverA" };
}   // namespace Tamvox::ui
