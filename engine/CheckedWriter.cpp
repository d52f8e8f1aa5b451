#include "engine/CheckedWriter.h"

#include "engine/CheckedReader.h"
#include "engine/JuceCompat.h"
#include "engine/StrictFlacReader.h"
#include "engine/platform/CheckedFileCopy.h"
#include "engine/platform/DescriptorInputStream.h"
#include "engine/platform/DescriptorOutputStream.h"
#include "engine/platform/OutputLeftovers.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
//==============================================================================
/** An output stream on the temporary file that latches every failure in the owning record.

    It keeps its own 32768-byte buffer in front of an unbuffered stream on the file's descriptor:
    a buffered stream that drops the result of the write behind flush() and setPosition() would let
    a short write there (a disk filling up at the last block) go unnoticed. Unbuffered, every write
    reports whether all of its bytes went out. Closing it flushes the file to the disk and closes
    the descriptor; a failure of either latches too.
*/
class CheckedAudioOutputStream final : public juce::OutputStream
{
public:
    CheckedAudioOutputStream (std::unique_ptr<DescriptorOutputStream> innerStream, bool* flag, int* errorCode)
        : inner (std::move (innerStream)), failedFlag (flag), firstError (errorCode), buffer (bufferBytes)
    {
    }

    ~CheckedAudioOutputStream() override
    {
        flush();

        if (! inner->close())
            latch();
    }

    void flush() override
    {
        if (! flushBuffer())
            latch();

        inner->flush();   // fsync: the bytes are on the disk before the file takes its name

        if (inner->getStatus().failed())
            latch();
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! flushBuffer() || ! inner->setPosition (newPosition))
        {
            latch();
            return false;
        }

        return true;
    }

    juce::int64 getPosition() override
    {
        return inner->getPosition() + (juce::int64) bytesInBuffer;
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (bytesInBuffer + numBytes <= buffer.size())
        {
            std::memcpy (buffer.data() + bytesInBuffer, data, numBytes);
            bytesInBuffer += numBytes;
            return true;
        }

        if (! flushBuffer())
        {
            latch();
            return false;
        }

        if (numBytes <= buffer.size())
        {
            std::memcpy (buffer.data(), data, numBytes);
            bytesInBuffer = numBytes;
            return true;
        }

        if (! inner->write (data, numBytes))
        {
            latch();
            return false;
        }

        return true;
    }

private:
    static constexpr size_t bufferBytes = 32768;

    bool flushBuffer()
    {
        if (bytesInBuffer == 0)
            return true;

        const auto n = bytesInBuffer;
        bytesInBuffer = 0;
        return inner->write (buffer.data(), n);
    }

    void latch() noexcept
    {
        *failedFlag = true;

        if (*firstError == 0)
            *firstError = inner->getFirstError();
    }

    std::unique_ptr<DescriptorOutputStream> inner;
    bool* failedFlag;
    int* firstError;
    std::vector<char> buffer;
    size_t bytesInBuffer = 0;

    JUCE_DECLARE_NON_COPYABLE (CheckedAudioOutputStream)
};

bool cancelRequested()
{
    return juce::Thread::currentThreadShouldExit();
}

const juce::String sourceChangedText = "the source file changed while it was being processed";
const juce::String verificationText = "the written file did not decode back to what was written";
const juce::String containerCheckText = "the copy did not pass the container check";

/** Drops the writer (closing its stream) and discards the temporary file through the folder it
    was made in, wherever that folder now is.
*/
void abandon (CheckedWriter& w)
{
    w.writer.reset();
    w.temporary.discard();
}

/** A stream that reads the held temporary file itself, never its name; null when none. */
std::unique_ptr<DescriptorInputStream> readHeldFile (const TemporaryOutput& temporary)
{
    const int fd = temporary.duplicateDescriptor();
    return fd >= 0 ? std::make_unique<DescriptorInputStream> (fd) : nullptr;
}

bool flacOutputVerifies (CheckedWriter& w)
{
    auto stream = readHeldFile (w.temporary);

    if (stream == nullptr)
        return false;

    StrictFlacReader reader (stream.release());

    return reader.ok && ! reader.error
           && reader.lengthInSamples == w.samplesWritten
           && reader.verifyWholeStream();
}

/** The last step of every output: the complete temporary file, which this run made, still holds
    and sealed after its last check, takes its name in the held folder, never over anything.
    Returns "" when it did, else the reason; `result` says how the publish went.
*/
juce::String publishTemporary (TemporaryOutput& temporary, const std::string& name, PublishResult& result)
{
    result = {};

    if (! outputFolderStillInPlace())
        result = { PublishFailure::folderLost };
    else if (! heldSourceUnchanged())   // an output made from other audio than the one decided on
        return sourceChangedText;
    else
        result = temporary.publish (name);

    return publishFailureReason (result);
}

/** The writer's own failure reason, unless a stop explains the failure. */
bool failWith (CheckedWriter& w, const juce::String& reason)
{
    if (! cancelRequested())
        w.failureReason = reason;

    abandon (w);
    return false;
}
//==============================================================================
/** A file (or something whose kind cannot be read) stands at the copy's target name: nothing may
    be copied there. Sets the result's flags and reason when it does.
*/
bool copyTargetTaken (const HeldFolder& folder, const std::string& name, SafeCopyResult& result)
{
    const auto entry = folder.entryAt (name);

    if (entry == HeldFolder::Entry::nothing || entry == HeldFolder::Entry::folder)
        return false;

    result.targetExisted = true;
    result.failureReason = publishFailureReason ({ entry == HeldFolder::Entry::unknown ? PublishFailure::nameUnreadable
                                                                                       : PublishFailure::nameTakenByFile });
    return true;
}

/** Copies the source's bytes into the held temporary file, through a descriptor of its own whose
    close is checked (a late write failure shows there on some file systems). False, with the
    reason unless a stop explains it, when the copy is not whole.
*/
bool copyIntoTemporary (const juce::File& source, const TemporaryOutput& temporary, SafeCopyResult& result)
{
    const int out = temporary.duplicateDescriptor();
    int error = out < 0 ? errno : 0;
    const bool copied = out >= 0 && checkedFileCopy (source, out, error);
    const bool closed = out >= 0 && ::close (out) == 0;

    if (out >= 0 && ! closed && error == 0)
        error = errno;

    if (copied && closed)
        return true;

    if (! cancelRequested())
        result.failureReason = error != 0 ? outputFailureReason (error) : sourceChangedText;

    return false;
}

/** A WAV or AIFF copy's container is whole, read from the held temporary file itself; other
    containers pass.
*/
bool copyPassesContainerCheck (const juce::File& source, const TemporaryOutput& temporary)
{
    const auto extension = source.getFileExtension().fromFirstOccurrenceOf (".", false, false);

    if (! juce::StringArray::fromTokens ("wav;wave;aif;aiff", ";", "").contains (extension, true))
        return true;

    const auto copy = readHeldFile (temporary);
    return copy != nullptr && validateContainerHeader (*copy);
}
}   // namespace

//==============================================================================
CheckedWriter::~CheckedWriter()
{
    abandon (*this);
}

void createCheckedWriter (CheckedWriter& w, const juce::File& target, const juce::String& extension,
                          int numChannels, int bitsPerSample, const juce::StringPairArray& metadata,
                          double sampleRate)
{
    abandon (w);   // a record that is reused starts afresh

    w.folder = {};
    w.failed = false;
    w.error = 0;
    w.failureReason = {};
    w.isFlac = (extension == ".flac");
    w.samplesWritten = 0;
    w.targetName = target.getFileName().toStdString();

    // Within a run, only ever below its own output folder, and never once that has gone.
    w.folder = openOutputFolderFor (target, w.failureReason);

    if (! w.folder.isOpen())
        return;

    w.error = w.temporary.create (w.folder);

    // The writer's stream gets a descriptor of its own, which it closes (and so checks) when the
    // writer finishes; the record keeps the file open until it is published.
    const int fd = w.error == 0 ? w.temporary.duplicateDescriptor() : -1;

    if (fd < 0)
    {
        if (w.error == 0)
            w.error = errno;

        w.failureReason = outputFailureReason (w.error);
        return;
    }

    std::unique_ptr<juce::OutputStream> stream = std::make_unique<CheckedAudioOutputStream> (std::make_unique<DescriptorOutputStream> (fd),
                                                                                             &w.failed, &w.error);

    auto options = juce::AudioFormatWriterOptions()
                       .withSampleRate (sampleRate)
                       .withNumChannels (numChannels)
                       .withBitsPerSample (bitsPerSample)
                       .withQualityOptionIndex (0)
                       .withMetadataValues (metadata);

    if (bitsPerSample == 32)
        options = options.withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint);

    std::unique_ptr<juce::AudioFormat> format;

    if (extension == ".aif" || extension == ".aiff")
    {
        format = std::make_unique<juce::AiffAudioFormat>();
    }
    else if (extension == ".flac")
    {
        if (bitsPerSample == 16 || bitsPerSample == 24)
        {
            format = std::make_unique<juce::FlacAudioFormat>();
            options = options.withQualityOptionIndex (5);   // compression level 5
        }
    }
    else if (extension == ".wav" || extension == ".wave")
    {
        format = std::make_unique<juce::WavAudioFormat>();
    }

    if (format != nullptr)
        w.writer = juce::createWriterFor (*format, stream, options);

    // A stream that no writer took is deleted here; its destructor flushes and latches.
    stream.reset();
}

bool commitCheckedWriter (CheckedWriter& w)
{
    if (w.writer == nullptr)
    {
        abandon (w);
        return false;
    }

    // Finishes the headers and closes the stream, which flushes to the disk and latches.
    w.writer.reset();

    if (w.failed)
        return failWith (w, outputFailureReason (w.error));

    // From here the file must stay as the checks below find it, until it has its name.
    if (! w.temporary.seal())
        return failWith (w, outputFailureReason (errno));

    if (cancelRequested())
        return failWith (w, {});

    if (w.isFlac && ! flacOutputVerifies (w))
        return failWith (w, verificationText);

    if (cancelRequested())
        return failWith (w, {});

    PublishResult published;
    const auto reason = publishTemporary (w.temporary, w.targetName, published);

    if (reason.isNotEmpty())
    {
        w.error = published.error;
        return failWith (w, reason);
    }

    return true;
}

bool writeBufferToFile (const juce::File& target, const juce::String& extension,
                        const juce::AudioBuffer<float>& buffer, int sampleRate, int bitsPerSample,
                        const juce::StringPairArray& metadata, juce::String* failureReason)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples < 0 || numChannels <= 0)
        return false;

    CheckedWriter w;
    const auto failed = [&w, failureReason]
    {
        if (failureReason != nullptr)
            *failureReason = cancelRequested() ? juce::String() : w.failed ? outputFailureReason (w.error)
                                                                           : w.failureReason;

        return false;
    };

    createCheckedWriter (w, target, extension, numChannels, bitsPerSample, metadata, (double) sampleRate);

    if (w.writer == nullptr || w.failed)
        return failed();

    constexpr int blockSamples = 4096;

    for (int start = 0; start < numSamples; start += blockSamples)
    {
        if (w.failed || cancelRequested())
            return failed();

        const int n = juce::jmin (blockSamples, numSamples - start);

        if (! w.writer->writeFromAudioSampleBuffer (buffer, start, n))
            return failed();

        w.samplesWritten += n;
    }

    if (commitCheckedWriter (w))
        return true;

    if (failureReason != nullptr)
        *failureReason = w.failureReason;

    return false;
}

SafeCopyResult copyFileSafely (const juce::File& source, const juce::File& target)
{
    SafeCopyResult result;
    auto folder = openOutputFolderFor (target, result.failureReason);

    if (! folder.isOpen())
        return result;

    const auto name = target.getFileName().toStdString();

    // A folder of the target's name does not count here: the publish cannot replace it anyway.
    if (copyTargetTaken (folder, name, result) || cancelRequested())
        return result;

    // Discarded with its object on every way out but a publish.
    TemporaryOutput temporary;

    if (const int error = temporary.create (folder); error != 0)
    {
        result.failureReason = outputFailureReason (error);
        return result;
    }

    if (! copyIntoTemporary (source, temporary, result) || cancelRequested())
        return result;

    // From here the copy must stay as the container check finds it, until it has its name.
    if (! temporary.seal())
    {
        result.failureReason = outputFailureReason (errno);
        return result;
    }

    if (! copyPassesContainerCheck (source, temporary))
    {
        if (! cancelRequested())
            result.failureReason = containerCheckText;

        return result;
    }

    // Someone else may have put a file there while the copy ran: never overwrite it.
    if (cancelRequested() || copyTargetTaken (folder, name, result))
        return result;

    PublishResult published;
    result.failureReason = publishTemporary (temporary, name, published);
    result.published = result.failureReason.isEmpty();
    result.targetExisted = published.failure == PublishFailure::nameTakenByFile || published.failure == PublishFailure::nameUnreadable;
    return result;
}
