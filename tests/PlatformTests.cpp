/*
 * Checks the platform memory query and the strided vector clear and scalar multiply against
 * results worked out by hand.
 */
#include "engine/platform/SystemMemory.h"
#include "engine/platform/VectorOps.h"

#include <gtest/gtest.h>

#include <vector>

TEST (Platform, PhysicalMemoryIsReported)
{
    // Any machine that runs this has well over 64 MiB.
    EXPECT_GT (physicalMemoryBytes(), 64u * 1024u * 1024u);
}

TEST (Platform, VectorClearAndScaleHonourStrides)
{
    std::vector<float> v { 1, 2, 3, 4, 5, 6 };

    // Stride 2 with count 3 clears indices 0, 2 and 4 only, leaving the even values in between.
    vDSP_vclr (v.data(), 2, 3);
    EXPECT_EQ (v, (std::vector<float> { 0, 2, 0, 4, 0, 6 }));

    const float k = 0.5f;
    std::vector<float> out (3, -1.0f);
    // Reads indices 1, 3 and 5 (2, 4, 6) and writes the halved values contiguously into out.
    vDSP_vsmul (v.data() + 1, 2, &k, out.data(), 1, 3);
    EXPECT_EQ (out, (std::vector<float> { 1, 2, 3 }));

    // In place, contiguous; zero length touches nothing.
    vDSP_vsmul (out.data(), 1, &k, out.data(), 1, 3);
    EXPECT_EQ (out, (std::vector<float> { 0.5f, 1, 1.5f }));
    vDSP_vsmul (out.data(), 1, &k, out.data(), 1, 0);
    vDSP_vclr (out.data(), 1, 0);
    EXPECT_EQ (out, (std::vector<float> { 0.5f, 1, 1.5f }));
}
