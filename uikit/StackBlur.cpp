/*
 * Blurs ARGB images in place with two one-dimensional passes of a triangular kernel, first along
 * rows and then along columns. stackBlur clamps the radius, allocates one shared stack buffer and
 * passes each row or column to blurLine. blurLine slides the kernel along the line using three
 * running sums per channel, so each output pixel costs the same work whatever the radius. Division
 * by the kernel weight uses the multiplier and shift tables. Pixels beyond either end of a line
 * count as copies of the end pixel.
 */
#include "uikit/StackBlur.h"

#include <vector>

namespace Tamvox::ui
{
namespace
{
// The published tables: multiplier / 2^shift is 1 / (radius + 1)^2, the multiplier kept within
// 512 so that the running sums never overflow 32 bits.
const unsigned short multiplierTable[255] = {
    512,
    512,
    456,
    512,
    328,
    456,
    335,
    512,
    405,
    328,
    271,
    456,
    388,
    335,
    292,
    512,
    454,
    405,
    364,
    328,
    298,
    271,
    496,
    456,
    420,
    388,
    360,
    335,
    312,
    292,
    273,
    512,
    482,
    454,
    428,
    405,
    383,
    364,
    345,
    328,
    312,
    298,
    284,
    271,
    259,
    496,
    475,
    456,
    437,
    420,
    404,
    388,
    374,
    360,
    347,
    335,
    323,
    312,
    302,
    292,
    282,
    273,
    265,
    512,
    497,
    482,
    468,
    454,
    441,
    428,
    417,
    405,
    394,
    383,
    373,
    364,
    354,
    345,
    337,
    328,
    320,
    312,
    305,
    298,
    291,
    284,
    278,
    271,
    265,
    259,
    507,
    496,
    485,
    475,
    465,
    456,
    446,
    437,
    428,
    420,
    412,
    404,
    396,
    388,
    381,
    374,
    367,
    360,
    354,
    347,
    341,
    335,
    329,
    323,
    318,
    312,
    307,
    302,
    297,
    292,
    287,
    282,
    278,
    273,
    269,
    265,
    261,
    512,
    505,
    497,
    489,
    482,
    475,
    468,
    461,
    454,
    447,
    441,
    435,
    428,
    422,
    417,
    411,
    405,
    399,
    394,
    389,
    383,
    378,
    373,
    368,
    364,
    359,
    354,
    350,
    345,
    341,
    337,
    332,
    328,
    324,
    320,
    316,
    312,
    309,
    305,
    301,
    298,
    294,
    291,
    287,
    284,
    281,
    278,
    274,
    271,
    268,
    265,
    262,
    259,
    257,
    507,
    501,
    496,
    491,
    485,
    480,
    475,
    470,
    465,
    460,
    456,
    451,
    446,
    442,
    437,
    433,
    428,
    424,
    420,
    416,
    412,
    408,
    404,
    400,
    396,
    392,
    388,
    385,
    381,
    377,
    374,
    370,
    367,
    363,
    360,
    357,
    354,
    350,
    347,
    344,
    341,
    338,
    335,
    332,
    329,
    326,
    323,
    320,
    318,
    315,
    312,
    310,
    307,
    304,
    302,
    299,
    297,
    294,
    292,
    289,
    287,
    285,
    282,
    280,
    278,
    275,
    273,
    271,
    269,
    267,
    265,
    263,
    261,
    259,
};

// Indexed by the same radius as multiplierTable; every caller keeps the index within 0..254.
const unsigned char shiftTable[255] = {
    9,
    11,
    12,
    13,
    13,
    14,
    14,
    15,
    15,
    15,
    15,
    16,
    16,
    16,
    16,
    17,
    17,
    17,
    17,
    17,
    17,
    17,
    18,
    18,
    18,
    18,
    18,
    18,
    18,
    18,
    18,
    19,
    19,
    19,
    19,
    19,
    19,
    19,
    19,
    19,
    19,
    19,
    19,
    19,
    19,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    20,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    21,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    22,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    23,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
    24,
};

// One pass over `count` pixels, `step` bytes apart, all four channels at once. The stack holds
// the 2r + 1 pixels under the kernel; sumIn and sumOut are the sums of its incoming and outgoing
// halves, whose difference moves the weighted sum by one pixel per step.
void blurLine (juce::uint8* line, int count, int step, int radius, std::vector<juce::uint8>& stack)
{
    // The kernel weights run 1, 2, ..., r + 1, ..., 2, 1 and add up to (r + 1)^2; for r = 1 they
    // are 1, 2, 1, totalling 4.
    const auto mul = (juce::uint32) multiplierTable[radius];
    const auto shift = (juce::uint32) shiftTable[radius];
    const int div = radius * 2 + 1;
    const int last = count - 1;

    juce::uint32 sum[4] = {}, sumIn[4] = {}, sumOut[4] = {};

    auto pixel = [line, step] (int i)
    { return line + (size_t) i * (size_t) step; };

    // Every slot from the left end up to the centre holds pixel 0, weighted 1 up to r + 1, and all
    // of them belong to the outgoing half.
    for (int i = 0; i <= radius; ++i)
    {
        auto* src = pixel (0);
        auto* s = &stack[(size_t) i * 4];
        for (int c = 0; c < 4; ++c)
        {
            s[c] = src[c];
            sum[c] += src[c] * (juce::uint32) (i + 1);
            sumOut[c] += src[c];
        }
    }

    // Slots r + 1..2r hold pixels 1..r, weighted r down to 1; a line shorter than the kernel
    // repeats its last pixel, so with 2 pixels and r = 3 the slots hold pixels 1, 1, 1.
    for (int i = 1; i <= radius; ++i)
    {
        auto* src = pixel (juce::jmin (i, last));
        auto* s = &stack[(size_t) (i + radius) * 4];
        for (int c = 0; c < 4; ++c)
        {
            s[c] = src[c];
            sum[c] += src[c] * (juce::uint32) (radius + 1 - i);
            sumIn[c] += src[c];
        }
    }

    // sp is the stack slot of the centre pixel, and xp is the index of the rightmost pixel read so
    // far.
    int sp = radius;
    int xp = juce::jmin (radius, last);

    for (int x = 0; x < count; ++x)
    {
        // On a line of constant value v the sum is v (r + 1)^2, so the output stays about v, give
        // or take the rounding of the fixed-point division.
        auto* dst = pixel (x);
        for (int c = 0; c < 4; ++c)
            dst[c] = (juce::uint8) ((sum[c] * mul) >> shift);

        // The slot r places behind the centre, wrapped into 0..2r, holds the pixel leaving the
        // kernel's left end; with r = 1 and sp = 1 that is slot 0.
        int start = sp + div - radius;
        if (start >= div)
            start -= div;

        auto* outgoing = &stack[(size_t) start * 4];
        for (int c = 0; c < 4; ++c)
        {
            // Subtracting the outgoing half lowers each left-side weight by one; the leaving pixel
            // then drops out of that half.
            sum[c] -= sumOut[c];
            sumOut[c] -= outgoing[c];
        }

        // Once xp reaches the last pixel it stays there, so the end pixel keeps being fed in past
        // the right edge.
        if (xp < last)
            ++xp;

        // The incoming pixel replaces the outgoing one in the stack.
        auto* src = pixel (xp);
        for (int c = 0; c < 4; ++c)
        {
            outgoing[c] = src[c];
            sumIn[c] += src[c];
            // Adding the incoming half raises each right-side weight by one, which finishes moving
            // the triangle along by one pixel.
            sum[c] += sumIn[c];
        }

        // The new centre pixel moves from the incoming half to the outgoing half.
        if (++sp >= div)
            sp = 0;

        auto* centre = &stack[(size_t) sp * 4];
        for (int c = 0; c < 4; ++c)
        {
            sumOut[c] += centre[c];
            sumIn[c] -= centre[c];
        }
    }
}
}   // namespace

int stackBlurMultiplier (int radius)
{
    // Clamped, so any radius reads a valid entry; a radius of 300 reads entry 254.
    return multiplierTable[juce::jlimit (0, 254, radius)];
}

int stackBlurShift (int radius)
{
    return shiftTable[juce::jlimit (0, 254, radius)];
}

void stackBlur (juce::Image& image, int radius)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;

    // Any radius of 0 or less becomes 1; at r = 254 the stack holds 509 slots of four bytes each.
    radius = juce::jlimit (1, 254, radius);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // The stack is reused for every line, and blurLine refills all 2r + 1 slots before it reads
    // any of them.
    std::vector<juce::uint8> stack ((size_t) (radius * 2 + 1) * 4);

    for (int y = 0; y < data.height; ++y)
        blurLine (data.getLinePointer (y), data.width, data.pixelStride, radius, stack);

    // Each column pass starts at the top pixel of column x and steps one whole line at a time.
    for (int x = 0; x < data.width; ++x)
        blurLine (data.getPixelPointer (x, 0), data.height, data.lineStride, radius, stack);
}
}   // namespace Tamvox::ui
