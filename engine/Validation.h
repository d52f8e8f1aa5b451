#pragma once

#include "engine/SharedSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Checks that a file can be processed with the chosen output settings without loss or failure.

    `bitsPerSample` is the target bit depth (0 Preserve, 16, 24, 32 = 32-bit float), `sampleRate`
    the target rate in Hz (0 or less: Preserve), `pairMember` true when the file will be read whole
    to be joined with its L/R partner. Refuses a 32-bit float target in a kept FLAC or AIFF
    container, a file that cannot be opened or is damaged (FLAC files are decoded and verified in
    full), a 32-bit integer AIFF converted to WAV at the preserved depth, and in-memory work
    (resampling, joining) that would not fit the memory budget.

    Returns the message to show, "" when the file passes, and stores it in `error` too. Never
    throws for a bad file; a cancel request during the FLAC verification gives the FLAC message.
*/
juce::String validateFileForSettings (juce::String& error, juce::AudioFormatManager& formats,
                                      const juce::File& file, bool preserveOriginalFormat,
                                      int bitsPerSample, int sampleRate, bool pairMember);

/** validateFileForSettings with the run's settings, and then, when the bit depth is Preserve, the
    rule for 32-bit sources: such a file may be copied, or rewritten as 32-bit float WAV, but any
    other rewrite would lose its precision or its container, so it is refused. Whether the run
    would rewrite the file is found out as the run itself decides it (pair member, normalising, a
    rate change, conversion to WAV, the clip guard, a one-sided, dual-mono or panned stereo file,
    each as findFileHandling and its helpers answer it); a silent file that the run will skip as
    empty passes.

    Returns the message to show, "" when the file passes, and stores it in `error` too. A read
    failure or a cancel request during a peak or analysis pass gives "Could not read all audio
    samples.".
*/
juce::String checkRewriteCompatibility (juce::String& error, juce::AudioFormatManager& formats,
                                        const juce::File& file, const SharedSettings& settings,
                                        bool pairMember);
