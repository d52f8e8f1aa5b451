#pragma once

// The fonts and pictures compiled into the program, under the names the rest of the code uses.

#include <cstddef>

namespace Tamvox::ui
{
/** Raw bytes of one embedded file; they live for the whole process. */
struct EmbeddedData
{
    const void* data = nullptr;
    size_t size = 0;
};

/** Montserrat Medium (TrueType). */
EmbeddedData montserratMediumFont();
/** Montserrat Light (TrueType). */
EmbeddedData montserratLightFont();
/** Montserrat Bold (TrueType). */
EmbeddedData montserratBoldFont();
/** Jost Black (TrueType). */
EmbeddedData jostBlackFont();
/** The terminal view's four-face TrueType collection; its first face is the regular one. */
EmbeddedData menloFontCollection();

/** Window background, 1504 x 1120 RGB PNG, drawn scaled to the design canvas. */
EmbeddedData mainBackgroundImage();
/** Start-up splash with the maker's logo, 1504 x 1120 RGB PNG. */
EmbeddedData splashImage();
/** Product wordmark in white, 448 x 30 RGBA PNG. */
EmbeddedData wordmarkImage();
/** Product wordmark in the accent colour, 448 x 30 RGBA PNG. */
EmbeddedData wordmarkAccentImage();
}   // namespace Tamvox::ui
