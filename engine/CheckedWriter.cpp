#include "engine/CheckedWriter.h"

#include "engine/CheckedReader.h"
#include "engine/JuceCompat.h"
#include "engine/StrictFlacReader.h"
#include "engine/platform/CheckedFileCopy.h"
#include "engine/platform/DescriptorInputStream.h"
#include "engine/platform/OutputLeftovers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace
{
//==============================================================================
/** An output stream on the temporary file that latches every failure in the owning record.

    It keeps its own 32768-byte buffer in front of an unbuffered juce::FileOutputStream: JUCE's
    buffered stream drops the result of the write behind flush() and setPosition(), so a short
    write there (a disk filling up at the last block) would go unnoticed. Unbuffered, every write
    reports whether all of its bytes went out.
*/
class CheckedAudioOutputStream final : public juce::OutputStream
{
public:
    CheckedAudioOutputStream (std::unique_ptr<juce::FileOutputStream> innerStream, bool* flag)
        : inner (std::move (innerStream)), failedFlag (flag), buffer (bufferBytes)
    {
    }

    ~CheckedAudioOutputStream() override
    {
        flush();
        inner.reset();
    }

    void flush() override
    {
        if (! flushBuffer())
            latch();

        inner->flush();   // fsync on this platform: the bytes are on the disk before the move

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

    void latch() noexcept { *failedFlag = true; }

    std::unique_ptr<juce::FileOutputStream> inner;
    bool* failedFlag;
    std::vector<char> buffer;
    size_t bytesInBuffer = 0;

    JUCE_DECLARE_NON_COPYABLE (CheckedAudioOutputStream)
};

bool cancelRequested()
{
    return juce::Thread::currentThreadShouldExit();
}

/** Drops the writer (closing the file) and removes the temporary file. */
void abandon (CheckedWriter& w)
{
    w.writer.reset();

    if (w.temp != nullptr)
    {
        discardTemporaryOutput (w.temp->getFile());   // also when its folder has been moved
        w.temp->deleteTemporaryFile();
    }
}

bool flacOutputVerifies (CheckedWriter& w)
{
    auto input = openSourceStream (w.temp->getFile());

    if (input == nullptr)
        return false;

    StrictFlacReader reader (input.release());

    return reader.ok && ! reader.error
           && reader.lengthInSamples == w.samplesWritten
           && reader.verifyWholeStream();
}

/** True when the path is taken by anything but a folder, or its kind cannot be read. */
bool pathTakenByNonFolder (const juce::File& file)
{
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat info
    {
    };

    if (::stat (path, &info) == 0)
        return ! S_ISDIR (info.st_mode);

    if (errno != ENOENT)
        return true;

    // A dangling link still occupies the name.
    return ::lstat (path, &info) == 0 || errno != ENOENT;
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

    w.temp = std::make_unique<juce::TemporaryFile> (target, temporaryOutputFileFor (target));
    w.failed = false;
    w.isFlac = (extension == ".flac");
    w.samplesWritten = 0;

    // Within a run, only ever below its own output folder, and never once that has gone.
    if (! prepareOutputFolderFor (target))
        return;

    auto fileStream = std::make_unique<juce::FileOutputStream> (w.temp->getFile(), 0);

    if (! fileStream->openedOk())
        return;

    std::unique_ptr<juce::OutputStream> stream = std::make_unique<CheckedAudioOutputStream> (std::move (fileStream), &w.failed);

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

    // Finishes the headers and closes the stream, which flushes and latches.
    w.writer.reset();

    const bool ok = ! w.failed
                    && ! cancelRequested()
                    && (! w.isFlac || flacOutputVerifies (w))
                    && ! cancelRequested()
                    && outputFolderStillInPlace()
                    && heldSourceUnchanged()
                    && w.temp->overwriteTargetFileWithTemporary();

    if (! ok)
        abandon (w);

    return ok;
}

bool writeBufferToFile (const juce::File& target, const juce::String& extension,
                        const juce::AudioBuffer<float>& buffer, int sampleRate, int bitsPerSample,
                        const juce::StringPairArray& metadata)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples < 0 || numChannels <= 0)
        return false;

    CheckedWriter w;
    createCheckedWriter (w, target, extension, numChannels, bitsPerSample, metadata, (double) sampleRate);

    if (w.writer == nullptr || w.failed)
        return false;

    constexpr int blockSamples = 4096;

    for (int start = 0; start < numSamples; start += blockSamples)
    {
        if (w.failed || cancelRequested())
            return false;

        const int n = juce::jmin (blockSamples, numSamples - start);

        if (! w.writer->writeFromAudioSampleBuffer (buffer, start, n))
            return false;

        w.samplesWritten += n;
    }

    return commitCheckedWriter (w);
}

SafeCopyResult copyFileSafely (const juce::File& source, const juce::File& target)
{
    SafeCopyResult result;

    if (! prepareOutputFolderFor (target))
        return result;

    if (pathTakenByNonFolder (target))
    {
        result.targetExisted = true;
        return result;
    }

    juce::TemporaryFile temp (target, temporaryOutputFileFor (target));

    // Whatever ends the copy unpublished, its temporary file goes, also when its folder was moved.
    struct Discard
    {
        ~Discard()
        {
            if (! result.published)
                discardTemporaryOutput (file);
        }

        const SafeCopyResult& result;
        juce::File file;
    } discard { result, temp.getFile() };

    if (cancelRequested())
        return result;

    if (! checkedFileCopy (source, temp.getFile()) || cancelRequested())
        return result;

    if (juce::StringArray::fromTokens ("wav;wave;aif;aiff", ";", "").contains (source.getFileExtension().fromFirstOccurrenceOf (".", false, false), true))
    {
        const auto copy = openSourceStream (temp.getFile());

        if (copy == nullptr || ! validateContainerHeader (*copy))
            return result;
    }

    if (cancelRequested())
        return result;

    // Someone else may have put a file there while the copy ran: never overwrite it.
    if (pathTakenByNonFolder (target))
    {
        result.targetExisted = true;
        return result;
    }

    result.published = outputFolderStillInPlace() && heldSourceUnchanged() && temp.overwriteTargetFileWithTemporary();
    return result;
}
