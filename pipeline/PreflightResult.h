#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What a preflight hands back when it ends normally (or runs out of memory). */
struct PreflightResult
{
    std::vector<juce::File> files;   // every supported file found, in the order processing follows
    bool startBlocked = false;       // a file or L/R pair failed a check that forbids processing, or memory ran out
};
