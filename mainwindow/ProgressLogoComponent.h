#pragma once

// The progress display: the product wordmark in white with the accent-coloured wordmark uncovered
// from the left edge up to the progress fraction. It keeps no progress of its own: it reads the
// fraction it points at at every paint; whoever changes that value repaints it.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class ProgressLogoComponent : public juce::Component
{
public:
    /** Reads the progress fraction at source (not owned; may be null until set). */
    explicit ProgressLogoComponent (const double* source = nullptr);
    ~ProgressLogoComponent() override;

    /** The white wordmark stretched over the component, then the accent one up to the fill edge. */
    void paint (juce::Graphics&) override;

    /** Where the accent part ends for progress p on a component this wide: p (limited to 0..1)
        x width, halves rounded away from zero.
    */
    static int fillEdge (double p, int width) noexcept;

    const double* progressSource = nullptr;
    juce::Image baseWordmark, accentWordmark;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressLogoComponent)
};
