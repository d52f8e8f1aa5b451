/*
 * Helpers for the writer tests. folderSnapshot turns a folder tree into sorted strings that can be
 * compared, and readBackAudio reads an output file back with JUCE's own reader. runInChild forks,
 * optionally caps file size with RLIMIT_FSIZE, and polls the child until a deadline. runOnThread
 * runs a body on a juce::Thread that can be asked to exit and waits for it with a timeout.
 * TestSignalFormat hands out TestSignalReader objects that deliver the TestSignal's samples and
 * call its beforeRead hook before every read.
 */
#include "tests/support/WriterTestSupport.h"

#include "tests/support/SignalFixtures.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string_view>

namespace testsupport
{
juce::StringArray folderSnapshot (const juce::File& folder)
{
    juce::StringArray entries;

    // Recursive, and lists folders as well as files; the sort below removes any dependence on
    // iteration order.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                            juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        const auto relative = file.getRelativePathFrom (folder);

        if (entry.isDirectory())
        {
            entries.add (relative);
        }
        else
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            const std::string_view view (static_cast<const char*> (bytes.getData()), bytes.getSize());
            // std::hash of the bytes is only stable within one process, which is enough to compare
            // two snapshots taken in the same run.
            entries.add (relative + "|" + juce::String (file.getSize()) + "|"
                         + juce::String::toHexString ((juce::int64) std::hash<std::string_view>() (view)));
        }
    }

    entries.sort (false);
    return entries;
}

AudioReadBack readBackAudio (const juce::File& file)
{
    AudioReadBack result;
    const auto format = juceFormatFor (file);

    if (format == nullptr)
        return result;

    // The true lets the format delete the stream when no reader can be made, so the released
    // pointer is not lost.
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return result;

    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.sampleRate = reader->sampleRate;
    result.isFloat = reader->usesFloatingPointData;
    result.metadata = reader->metadataValues;
    return result;
}

int runInChild (const std::function<int()>& body, long long fileSizeLimit)
{
    const pid_t pid = ::fork();

    if (pid < 0)
        return -1;

    if (pid == 0)
    {
        // Only the child gets the limit, so the test process itself can still write.
        if (fileSizeLimit >= 0)
        {
            // Without this, growing a file past the limit would kill the child by signal and
            // produce -1; ignored, the write fails with EFBIG instead.
            std::signal (SIGXFSZ, SIG_IGN);
            struct rlimit limit
            {
            };
            limit.rlim_cur = (rlim_t) fileSizeLimit;
            limit.rlim_max = (rlim_t) fileSizeLimit;

            if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                ::_exit (250);
        }

        ::_exit (body() & 0xff);
    }

    // The 120 s deadline is in milliseconds.
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    int status = 0;

    for (;;)
    {
        const auto done = ::waitpid (pid, &status, WNOHANG);

        if (done == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;

        if (done < 0)
            return -1;

        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            // -2 is distinct from -1, so a timeout can be told apart from a crash.
            return -2;
        }

        juce::Thread::sleep (5);
    }
}

namespace
{
class BodyThread final : public juce::Thread
{
public:
    explicit BodyThread (std::function<void()> b)
        : juce::Thread ("writer test"), body (std::move (b)) {}

    void run() override
    {
        body();
        // Set only when the body returns normally. It is atomic because the waiting thread reads
        // it.
        finished = true;
    }

    std::function<void()> body;
    std::atomic<bool> finished { false };
};
}   // namespace

bool runOnThread (const std::function<void()>& body, int signalExitAfterMs, int timeoutMs)
{
    BodyThread thread (body);

    if (! thread.startThread())
        return false;

    if (signalExitAfterMs >= 0)
    {
        juce::Thread::sleep (signalExitAfterMs);
        // This only raises the exit flag; the body must check threadShouldExit to stop.
        thread.signalThreadShouldExit();
    }

    const bool ended = thread.waitForThreadToExit (timeoutMs);

    if (! ended)
        thread.stopThread (-1);   // the test fails; do not leave the body running behind it

    // A body that ended in time but did not return normally (finished still false) counts as
    // failed.
    return ended && thread.finished;
}

//==============================================================================
namespace
{
class TestSignalReader final : public juce::AudioFormatReader
{
public:
    TestSignalReader (juce::InputStream* stream, const TestSignal& s)
        : juce::AudioFormatReader (stream, "Test signal"), signal (s)
    {
        numChannels = (unsigned int) signal.numChannels;
        sampleRate = signal.sampleRate;
        bitsPerSample = (unsigned int) signal.bitsPerSample;
        // With float data, AudioFormatReader::read treats the int destination buffers as floats,
        // which is why readSamples writes floats through them.
        usesFloatingPointData = true;   // the samples are delivered as floats
        lengthInSamples = signal.length;
        metadataValues = signal.metadata;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // The hook sees the read's first sample, so a test can fail, or cancel, a read at a chosen
        // position.
        if (! signal.beforeRead (startSampleInFile))
            return false;

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = startSampleInFile + i;
                // Samples outside the signal come out as zero. Example: length 48000, 1024 samples
                // from 47500: indices 500 to 1023 are 0.
                dest[i] = (c < signal.numChannels && index >= 0 && index < signal.length) ? signal.sample (c, index) : 0.0f;
            }
        }

        return true;
    }

    // Each reader holds its own copy of the TestSignal, so its functions are shared by the copies
    // but its plain fields are not.
    TestSignal signal;
};
}   // namespace

TestSignalFormat::TestSignalFormat (TestSignal signalToDeliver)
    : juce::AudioFormat ("Test signal", ".tst"), signal (std::move (signalToDeliver))
{
}

// The stream's bytes are never read; only the format's signal is delivered.
juce::AudioFormatReader* TestSignalFormat::createReaderFor (juce::InputStream* stream, bool)
{
    // The reader owns the stream whether or not it is used.
    return new TestSignalReader (stream, signal);
}
}   // namespace testsupport
