#pragma once

#include "engine/FileHandling.h"
#include "pipeline/FileStamp.h"
#include "pipeline/PreflightSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

/** What the preflight's reads found out about one file, as far as they went: a function of the
    file, the settings and its pair membership alone, so a helper thread can find it ahead of the
    file's turn. An empty field was not read.
*/
struct PreflightProbe
{
    FileStamp stamp;                           // taken before the first read
    std::optional<juce::int64> size;           // bytes; 0 when the status cannot be read
    std::optional<juce::String> error;         // validation and the 32-bit rule; "" passes
    std::optional<bool> opened;                // a checked reader could be opened
    int channels = 0;
    int bits = 0;
    juce::int64 rate = 0;                      // Hz, rounded
    std::optional<juce::String> hash;          // content hash; "" when it could not be had
    std::optional<double> peak;                // over every channel; NaN when a read failed
    std::optional<FileHandling> handling;      // the stereo classification
};

/** The reads of one file's checks, each done once, when first asked for, unless the probe it starts
    from already holds the answer.
*/
class PreflightReads
{
public:
    PreflightReads (juce::AudioFormatManager& formats, const juce::File& file, const PreflightSettings& settings,
                    bool member, PreflightProbe known = {});

    juce::int64 size();

    /** Validation, and with Bit depth Preserve the 32-bit rule in the same call. */
    const juce::String& validationError();

    /** Opens the file's checked reader; false when it cannot be opened. Then the format facts of
        the probe are set.
    */
    bool open();

    const juce::String& hash();

    /** The peak over every channel (the file must be open); NaN when a read fails. */
    double peak();

    /** The stereo classification, a one-sided file analysed as well. */
    const FileHandling& handling();

    /** Releases the reader; later reads open their own. */
    void closeReader() { reader.reset(); }

    PreflightProbe probe;

private:
    juce::AudioFormatManager& formats;
    const juce::File& file;
    const PreflightSettings& settings;
    const bool member;
    std::unique_ptr<juce::AudioFormatReader> reader;
};

/** Every read that the checks of this file will use, in their order, stopping where the checks
    stop: at an objection, a file that cannot be opened, a channel count other than 1 or 2, or a
    peak that cannot be read.
*/
PreflightProbe probePreflightFile (juce::AudioFormatManager& formats, const juce::File& file,
                                   const PreflightSettings& settings, bool member);
