/*
 * Wraps each binary-data array compiled into the program as an EmbeddedData pair of pointer and
 * byte count, with one accessor per font or picture. Only the pointer is handed out, so each
 * result stays valid for the whole process.
 */
#include "uikit/EmbeddedResources.h"

#include <TrimwellBinaryData.h>

namespace Tamvox::ui
{
namespace
{
EmbeddedData entry (const char* data, int size)
{
    // The resource table gives sizes as int; they are widened to size_t for the font and image
    // loaders.
    return { data, (size_t) size };
}
}   // namespace

EmbeddedData montserratMediumFont()
{
    return entry (TrimwellBinaryData::MontserratMedium_ttf, TrimwellBinaryData::MontserratMedium_ttfSize);
}
EmbeddedData montserratLightFont()
{
    return entry (TrimwellBinaryData::MontserratLight_ttf, TrimwellBinaryData::MontserratLight_ttfSize);
}
EmbeddedData montserratBoldFont()
{
    return entry (TrimwellBinaryData::MontserratBold_ttf, TrimwellBinaryData::MontserratBold_ttfSize);
}
EmbeddedData jostBlackFont()
{
    return entry (TrimwellBinaryData::JostBlack_ttf, TrimwellBinaryData::JostBlack_ttfSize);
}
EmbeddedData menloFontCollection()
{
    // The terminal collection is stored as TerminalMono. Callers know it as the Menlo collection,
    // and typefaceFromFontData uses only its first face.
    return entry (TrimwellBinaryData::TerminalMono_ttc, TrimwellBinaryData::TerminalMono_ttcSize);
}

EmbeddedData mainBackgroundImage()
{
    return entry (TrimwellBinaryData::MainBackground_png, TrimwellBinaryData::MainBackground_pngSize);
}
EmbeddedData splashImage()
{
    return entry (TrimwellBinaryData::Splash_png, TrimwellBinaryData::Splash_pngSize);
}
EmbeddedData wordmarkImage()
{
    return entry (TrimwellBinaryData::Wordmark_png, TrimwellBinaryData::Wordmark_pngSize);
}
EmbeddedData wordmarkAccentImage()
{
    return entry (TrimwellBinaryData::WordmarkAccent_png, TrimwellBinaryData::WordmarkAccent_pngSize);
}
}   // namespace Tamvox::ui
