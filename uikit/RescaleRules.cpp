/*
 * Pure arithmetic for the interface scale: membership in allowedScales, the pixel size a scale
 * yields and the reverse lookup from a size, the fit test, the choice of scale to request and the
 * reading of a stored value. percentForSize goes through matchingSize, so both round the same way.
 */
#include "uikit/RescaleRules.h"

namespace tamRescale
{
bool isAllowedScale (int percent) noexcept
{
    for (auto p : allowedScales)
        if (p == percent)
            return true;
    return false;
}

juce::Point<int> matchingSize (int percent, int designWidth, int designHeight) noexcept
{
    // Integer division truncates: 150% of a width of 801 gives 120150 / 100 = 1201.
    return { percent * designWidth / 100, percent * designHeight / 100 };
}

int percentForSize (int width, int height, int designWidth, int designHeight) noexcept
{
    for (auto p : allowedScales)
        if (matchingSize (p, designWidth, designHeight) == juce::Point<int> (width, height))
            return p;
    return 0;
}

bool fitsWorkArea (juce::Rectangle<int> workArea, juce::Point<int> chrome, int designWidth, int designHeight,
                   double k, int percent) noexcept
{
    // Room is kept for the window frame and its title bar, which the platform adds outside.
    auto roomX = (double) juce::jmax (0, workArea.getWidth() - 32 - chrome.x);
    auto roomY = (double) juce::jmax (0, workArea.getHeight() - 72 - chrome.y);

    // Both sides are compared in hundredths, with no division. For a 1920 x 1080 area, chrome (0,
    // 24), an 800 x 600 canvas and k 1, the room is 1888 x 984. So 150 fits (90000 <= 98400), but
    // 200 does not (120000 > 98400).
    return roomX * 100.0 >= (double) percent * designWidth * k && roomY * 100.0 >= (double) percent * designHeight * k;
}

int scaleToRequest (int percent, const std::function<bool (int)>& fits)
{
    if (! isAllowedScale (percent))
        return fits (100) ? 100 : 75;

    int best = 75;
    for (auto p : { 100, 150, 200 })
        if (p <= percent && fits (p))
            best = p;
    return best;
}

int scaleFromStoredValue (const juce::var& stored)
{
    // Only a whole number that is an allowed scale counts; "150abc" or 150.5 do not.
    auto text = stored.toString().trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return 100;

    auto value = text.getLargeIntValue();
    // Clamping before the cast keeps a long digit string from wrapping into an int that happens to
    // be allowed.
    return isAllowedScale ((int) juce::jmin<juce::int64> (value, 1000)) ? (int) value : 100;
}
}   // namespace tamRescale
