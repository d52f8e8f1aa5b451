#pragma once

// Helpers for the tests of the writers, the copy, the rewrite and the resampler: folder
// snapshots, child processes with a file-size limit (a full disk that also stops root), worker
// threads with a deadline, and a synthetic audio format whose reads can fail or cancel on cue.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace testsupport
{
/** Every entry below the folder as "relative path" for folders and "relative path|size|hash" for
    files, sorted: two snapshots are equal only when the folder holds exactly the same things.
*/
juce::StringArray folderSnapshot (const juce::File& folder);

/** Runs body in a forked child and returns its exit status: 0 to 255 from body, -1 when the child
    could not be started or ended abnormally, -2 when it missed the 120 s deadline (it is then
    killed). With fileSizeLimit >= 0 the child cannot grow any file beyond that many bytes: writes
    past it fail with EFBIG (SIGXFSZ is ignored), as they would on a full disk.
*/
int runInChild (const std::function<int()>& body, long long fileSizeLimit = -1);

/** Runs body on a juce::Thread, so that it can be asked to exit. Returns false when the body had
    not finished within timeoutMs after it was started (or after signalExitAfterMs, when that is
    >= 0, at which point the thread is asked to exit).
*/
bool runOnThread (const std::function<void()>& body, int signalExitAfterMs = -1, int timeoutMs = 60000);

/** What a reader of JUCE's own (no checks of ours) finds in an output file. */
struct AudioReadBack
{
    juce::AudioBuffer<float> samples;   ///< 0 x 0 when the file cannot be read
    int bitsPerSample = 0;
    double sampleRate = 0;
    bool isFloat = false;
    juce::StringPairArray metadata;
};

/** Reads a WAV (.wav, .wave), AIFF or FLAC file whole with JUCE's reader for its extension. */
AudioReadBack readBackAudio (const juce::File& file);

/** Describes the signal and the faults of a TestSignalFormat reader. */
struct TestSignal
{
    int numChannels = 2;
    double sampleRate = 48000.0;
    int bitsPerSample = 24;
    juce::int64 length = 48000;
    std::function<float (int channel, juce::int64 index)> sample = [] (int, juce::int64)
    { return 0.0f; };

    /** Called before each read with its first sample; a false result fails the read. May ask the
        thread to exit, as a user's cancel would in the middle of a file.
    */
    std::function<bool (juce::int64 start)> beforeRead = [] (juce::int64)
    { return true; };

    juce::StringPairArray metadata;
};

/** An audio format for ".tst" files whose readers ignore the file's bytes and deliver
    `signal` instead, with its faults. Writes are not supported.
*/
class TestSignalFormat : public juce::AudioFormat
{
public:
    explicit TestSignalFormat (TestSignal signalToDeliver);

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    using juce::AudioFormat::createWriterFor;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override { return nullptr; }

    TestSignal signal;
};
}   // namespace testsupport
