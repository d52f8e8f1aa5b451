#pragma once

#include "engine/FileHandling.h"
#include "pipeline/FileStamp.h"
#include "pipeline/PreflightSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <vector>

/** What the preflight's reads found out about one file, as far as they went: a function of the
    file, the settings and its pair membership alone, so a helper thread can find it ahead of the
    file's turn. An empty field was not read.
*/
struct PreflightProbe
{
    FileStamp stamp;                     // taken before the first read
    std::optional<juce::int64> size;     // bytes; 0 when the status cannot be read
    std::optional<juce::String> error;   // validation and the 32-bit rule; "" passes
    std::optional<bool> opened;          // a checked reader could be opened
    int channels = 0;
    int bits = 0;
    juce::int64 rate = 0;                   // Hz, rounded
    std::optional<juce::String> hash;       // content hash; "" when it could not be had
    std::optional<double> peak;             // over every channel; NaN when a read failed
    std::optional<FileHandling> handling;   // the stereo classification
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

/** The reads of one file are cut into this many passes, so that helpers can run a long file's
    passes at once: 0 validation (with the size), 1 the content hash, 2 the reader's facts and the
    peak, 3 the stereo classification.
*/
constexpr int preflightPasses = 4;

/** One pass of the reads that the checks of this file may use, each pass with the stamp taken
    before it read. A pass reads what the checks would read if they got that far; what they do not
    reach is never looked at.
*/
PreflightProbe probePreflightPass (juce::AudioFormatManager& formats, const juce::File& file,
                                   const PreflightSettings& settings, bool member, int pass);

/** The passes of one file put together; empty when a pass is missing or the file changed between
    them.
*/
std::optional<PreflightProbe> mergePreflightPasses (std::vector<std::optional<PreflightProbe>> passes);
