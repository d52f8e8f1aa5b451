#include "engine/Validation.h"

#include "engine/BufferOps.h"
#include "engine/CheckedReader.h"
#include "engine/FileHandling.h"
#include "engine/FileMeasurements.h"
#include "engine/StrictFlacReader.h"

#include <cmath>
#include <memory>

namespace
{
const char* const float32NeedsWav = "32-bit float requires WAV output. Turn off Preserve original format, or choose Preserve, 16-bit or 24-bit.";
const char* const damagedFlac = "Unsupported or damaged FLAC. Supported: 16/24-bit, known length, up to 384 kHz.";
const char* const cannotOpen = "Could not open audio file.";
const char* const int32AiffToWav = "32-bit integer AIFF cannot be converted to WAV with Bit depth set to Preserve. Choose 16-bit, 24-bit or 32-bit float.";
const char* const flacIntegrity = "FLAC integrity check failed or was cancelled.";
const char* const tooLargeInMemory = "File is too large for safe in-memory resampling or L/R joining. Disable that operation or use shorter files.";
const char* const cannotReadComplete = "Could not read the complete audio file.";
const char* const cannotReadSamples = "Could not read all audio samples.";
const char* const float32KeptContainer = "32-bit AIFF cannot be rewritten in its original format. Choose WAV output or explicitly choose 16-bit or 24-bit; unchanged files can still be copied.";
const char* const int32Rewrite = "32-bit integer audio cannot be rewritten with Bit depth set to Preserve without losing precision. Choose 16-bit, 24-bit or WAV 32-bit float explicitly; unchanged files can still be copied.";

// Resampling and joining read the whole file as floats and need room for the result beside it.
bool fitsInMemory (const juce::AudioFormatReader& reader, int targetRate, bool pairMember)
{
    if (reader.numChannels != 1 && reader.numChannels != 2)
        return true;

    if (! pairMember && ! changesRate (targetRate, reader.sampleRate))
        return true;

    const long double ratio = targetRate > 0 ? (long double) targetRate / (long double) reader.sampleRate : 1.0L;
    const long double bytes = (long double) reader.lengthInSamples * (long double) reader.numChannels * 4.0L;
    const long double budget = (long double) inMemoryBudgetMB() * 1048576.0L;

    // The whole file must fit in a quarter of the budget, and the file with its resampled copy
    // and the work buffers around them in the whole budget.
    return ! (bytes > budget / 4.0L || bytes * (4.0L * ratio + 4.0L) > budget);
}

enum class RunAction
{
    keptAsIs,   // copied, or skipped as empty
    rewritten,
    unreadable   // a peak or analysis pass failed
};

// Whether the run would rewrite a file rather than copy it; the steps follow the order in which
// the run itself decides, and take its answers. The reader is released before the analyses,
// which open the file themselves.
RunAction runActionFor (std::unique_ptr<juce::AudioFormatReader> reader, juce::AudioFormatManager& formats,
                        const juce::File& file, const SharedSettings& settings)
{
    const int channels = (int) reader->numChannels;

    // The file's samples do not change between the two peak tests, so one pass serves both.
    double peak = 0.0;
    bool peakMeasured = false;

    auto measurePeak = [&]
    {
        if (! peakMeasured)
        {
            peak = measureFilePeak (*reader, channels);
            peakMeasured = true;
        }

        return std::isfinite (peak);
    };

    if (settings.detectDupEmpty && settings.skipEmptyAndDup)
    {
        if (! measurePeak())
            return RunAction::unreadable;

        if (isEmptyPeak (peak))
            return RunAction::keptAsIs;
    }

    if (settings.normaliseOn || changesRate (settings.targetSampleRate, reader->sampleRate)
        || convertsContainer (file, settings.preserveOriginalFormat))
        return RunAction::rewritten;

    if (settings.detectClipped)
    {
        if (! measurePeak())
            return RunAction::unreadable;

        if (isClippedPeak (peak))
            return RunAction::rewritten;
    }

    reader.reset();
    const auto handling = findFileHandling (formats, file, channels, settings);

    if (handling.readFailed)
        return RunAction::unreadable;

    const bool converted = handling.branch != HandlingBranch::mono && handling.branch != HandlingBranch::stereo;
    return converted ? RunAction::rewritten : RunAction::keptAsIs;
}

// A 32-bit source kept at its depth may be copied, or rewritten as 32-bit float WAV; any other
// rewrite would lose its precision or its container.
juce::String checkPreserved32Bit (juce::AudioFormatManager& formats, const juce::File& file,
                                  const SharedSettings& settings, bool pairMember)
{
    auto reader = openCheckedReader (formats, file);

    if (reader == nullptr)
        return cannotReadComplete;

    const int channels = (int) reader->numChannels;

    if (reader->bitsPerSample != 32 || (channels != 1 && channels != 2))
        return {};

    const auto outputExtension = settings.preserveOriginalFormat ? file.getFileExtension().toLowerCase()
                                                                 : juce::String (".wav");
    const bool isFloat = reader->usesFloatingPointData;

    if (isFloat && (outputExtension == ".wav" || outputExtension == ".wave"))
        return {};

    const juce::String refusal (isFloat ? float32KeptContainer : int32Rewrite);

    if (pairMember)
        return refusal;

    switch (runActionFor (std::move (reader), formats, file, settings))
    {
        case RunAction::keptAsIs: return {};
        case RunAction::rewritten: return refusal;
        case RunAction::unreadable: return cannotReadSamples;
    }

    return {};
}

juce::String validate (juce::AudioFormatManager& formats, const juce::File& file, bool preserveOriginalFormat,
                       int bitsPerSample, int sampleRate, bool pairMember)
{
    if (bitsPerSample == 32 && preserveOriginalFormat && file.hasFileExtension ("flac;aif;aiff"))
        return float32NeedsWav;

    auto reader = openCheckedReader (formats, file);

    if (reader == nullptr)
        return file.hasFileExtension ("flac") ? damagedFlac : cannotOpen;

    if (bitsPerSample == 0 && ! preserveOriginalFormat && file.hasFileExtension ("aif;aiff")
        && reader->bitsPerSample == 32 && ! reader->usesFloatingPointData)
        return int32AiffToWav;

    if (auto* flac = dynamic_cast<StrictFlacReader*> (reader.get()))
        if (! flac->verifyWholeStream())
            return flacIntegrity;

    if (! fitsInMemory (*reader, sampleRate, pairMember))
        return tooLargeInMemory;

    return {};
}
}   // namespace

juce::String validateFileForSettings (juce::String& error, juce::AudioFormatManager& formats,
                                      const juce::File& file, bool preserveOriginalFormat,
                                      int bitsPerSample, int sampleRate, bool pairMember)
{
    error = validate (formats, file, preserveOriginalFormat, bitsPerSample, sampleRate, pairMember);
    return error;
}

juce::String checkRewriteCompatibility (juce::String& error, juce::AudioFormatManager& formats,
                                        const juce::File& file, const SharedSettings& settings,
                                        bool pairMember)
{
    validateFileForSettings (error, formats, file, settings.preserveOriginalFormat,
                             settings.targetBitDepth, settings.targetSampleRate, pairMember);

    if (error.isEmpty() && settings.targetBitDepth == 0)
        error = checkPreserved32Bit (formats, file, settings, pairMember);

    return error;
}
