/*
 * Implements the strict FLAC reader by handing libFLAC four callbacks that all reach the reader
 * through clientData. The read callback pulls bytes from the input, the metadata callback records
 * and cross-checks STREAMINFO, the write callback copies each decoded frame into a per-channel
 * buffer, and the error callback latches failure. The constructor decodes only the metadata.
 * readSamples then steps the decoder one frame at a time and serves samples from the single frame
 * held in buffer, whose place in the file blockStart and blockSize describe. Reaching the last
 * sample finishes the decoder so that its MD5 verdict is taken.
 */
#include "engine/StrictFlacReader.h"

#include "engine/CheckedReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
bool shouldExit()
{
    return juce::Thread::currentThreadShouldExit();
}

StrictFlacReader& readerFrom (void* clientData)
{
    return *static_cast<StrictFlacReader*> (clientData);
}

/** JUCE expects integer readers to deliver left-justified 32-bit samples. The shift is done on
    unsigned values because shifting a negative int left is undefined. Runs of 8 through a local
    array let the compiler turn each run into vector instructions at the optimisation level the
    project builds with, which keeps this copy well below the decoder's own cost.
*/
void storeLeftJustified (const FLAC__int32* src, int* dst, int count, int shift)
{
    constexpr int run = 8;
    int i = 0;

    for (; i + run <= count; i += run)
    {
        std::uint32_t v[run];

        for (int k = 0; k < run; ++k)
            v[k] = (std::uint32_t) src[i + k] << shift;

        for (int k = 0; k < run; ++k)
            dst[i + k] = (int) v[k];
    }

    for (; i < count; ++i)
        dst[i] = (int) ((std::uint32_t) src[i] << shift);
}

FLAC__StreamDecoderReadStatus flacReadCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                size_t* bytes, void* clientData)
{
    auto& reader = readerFrom (clientData);

    // A cancel is a failure like any other: the decode it interrupts must not count as complete.
    if (shouldExit())
        reader.error = true;

    if (reader.error || *bytes == 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }

    // Capping the request at maxReadBytes keeps the count within the int that InputStream::read
    // takes. A negative result is a read error, and zero bytes is the end of the stream.
    const auto wanted = (int) std::min (*bytes, (size_t) StrictFlacReader::maxReadBytes);
    const auto got = reader.input->read (buffer, wanted);

    if (got < 0)
    {
        reader.error = true;
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }

    *bytes = (size_t) got;
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                    : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus flacWriteCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const samples[], void* clientData)
{
    auto& reader = readerFrom (clientData);
    const auto& header = frame->header;
    const auto numChannels = (int) reader.numChannels;
    const auto frameSize = (juce::int64) header.blocksize;

    // Every frame must match the stream header in channels, depth and rate, and must stay within
    // the announced total. For example, with 1000 samples announced and 900 decoded, a 200-sample
    // frame is rejected. The size check on buffer stops a reader whose buffer was never allocated
    // from writing into it.
    const bool rejected = shouldExit()
                          || ! reader.ok
                          || reader.error
                          || frameSize == 0
                          || frameSize > StrictFlacReader::maxFrameSamples
                          || header.channels != reader.numChannels
                          || header.bits_per_sample != reader.bitsPerSample
                          || header.sample_rate != (unsigned int) (juce::int64) reader.sampleRate
                          || reader.decodedSoFar + frameSize > reader.lengthInSamples
                          || reader.buffer.size() < (size_t) numChannels * StrictFlacReader::maxFrameSamples;

    if (rejected)
    {
        reader.error = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    // For example, 24-bit audio gives shift 8, so a decoded -1 becomes 0xFFFFFF00, which is -256
    // as an int.
    const auto shift = 32 - (int) reader.bitsPerSample;

    // Each channel owns a stripe of maxFrameSamples ints in buffer, so channel c always starts at
    // c * 65536, whatever the frame size.
    for (int c = 0; c < numChannels; ++c)
        storeLeftJustified (samples[c], reader.buffer.data() + (size_t) c * StrictFlacReader::maxFrameSamples,
                            (int) frameSize, shift);

    // The new frame overwrites the previous one, so only the samples in [blockStart, blockStart +
    // blockSize) can be served.
    reader.blockStart = reader.decodedSoFar;
    reader.blockSize = (std::int32_t) frameSize;
    reader.decodedSoFar += frameSize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacMetadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* clientData)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;

    auto& reader = readerFrom (clientData);
    const auto& info = metadata->data.stream_info;

    // The first STREAMINFO sets the reader's properties. restartDecoding leaves streamInfoSeen
    // set, so the STREAMINFO read again after a restart must match the first exactly, MD5
    // included, or the stream fails.
    if (! reader.streamInfoSeen)
    {
        reader.sampleRate = (double) info.sample_rate;
        reader.bitsPerSample = info.bits_per_sample;
        reader.lengthInSamples = (juce::int64) info.total_samples;
        reader.numChannels = info.channels;
        std::memcpy (reader.md5.data(), info.md5sum, reader.md5.size());
        reader.streamInfoSeen = true;
        return;
    }

    const bool same = (double) info.sample_rate == reader.sampleRate
                      && info.bits_per_sample == reader.bitsPerSample
                      && (juce::int64) info.total_samples == reader.lengthInSamples
                      && info.channels == reader.numChannels
                      && std::memcmp (reader.md5.data(), info.md5sum, reader.md5.size()) == 0;

    if (! same)
        reader.error = true;
}

void flacErrorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* clientData)
{
    // Lost sync, a bad header, a CRC mismatch or an unparseable stream: libFLAC would go on with
    // silence in place of the damaged frame, which must never pass as audio.
    readerFrom (clientData).error = true;
}

bool initDecoder (StrictFlacReader& reader)
{
    // libFLAC accepts this setting only while the decoder is uninitialised, so it has to come
    // before init, both here and on every restart.
    FLAC__stream_decoder_set_md5_checking (reader.decoder, true);

    // Only the read, write, metadata and error callbacks are given, with no seek, tell, length or
    // eof callbacks, so the decoder cannot seek.
    return FLAC__stream_decoder_init_stream (reader.decoder, flacReadCallback, nullptr, nullptr, nullptr,
                                             nullptr, flacWriteCallback, flacMetadataCallback,
                                             flacErrorCallback, &reader)
           == FLAC__STREAM_DECODER_INIT_STATUS_OK;
}
}   // namespace

//==================================================================================================
StrictFlacReader::StrictFlacReader (juce::InputStream* sourceInput)
    : juce::AudioFormatReader (sourceInput, "FLAC")
{
    decoder = FLAC__stream_decoder_new();

    // On a failed allocation or init, ok stays false and the reader is unusable.
    if (decoder == nullptr || ! initDecoder (*this))
        return;

    // error also catches a STREAMINFO mismatch or a decoder error reported during the metadata
    // pass.
    if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || error)
        return;

    // lengthInSamples > 0 also rejects streams whose total is unknown, which STREAMINFO gives as
    // 0.
    ok = sampleRate > 0 && sampleRate <= maxSampleRate
         && lengthInSamples > 0
         && numChannels >= 1 && numChannels <= 8
         && (bitsPerSample == 16 || bitsPerSample == 24);

    if (ok)
    {
        try
        {
            // For 8 channels this is 8 * 65536 = 524288 ints, about 2 MiB, held for the reader's
            // lifetime.
            buffer.assign ((size_t) numChannels * maxFrameSamples, 0);
        }
        catch (const std::bad_alloc&)
        {
            noteReaderMemoryShortage();
            ok = false;
        }
    }
}

StrictFlacReader::~StrictFlacReader()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (decoder);
}

//==================================================================================================
bool StrictFlacReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    // A request outside the file is the caller's mistake and leaves the reader as it was.
    if (! ok || error || numSamples < 0 || startSampleInFile < 0
        || startSampleInFile > lengthInSamples - numSamples)
        return false;

    // From here on every failure latches, so no later read can hand out a gap as audio.
    auto fail = [this]
    {
        error = true;
        return false;
    };

    if (shouldExit())
        return fail();

    // No seeking: an earlier sample, or any read after the end, decodes again from byte 0.
    if ((finished || startSampleInFile < blockStart) && ! restartDecoding())
        return fail();

    auto position = startSampleInFile;
    int done = 0;

    while (done < numSamples)
    {
        if (shouldExit() || error)
            return fail();

        // When the position lies outside the held frame, one more frame is decoded. decodedSoFar
        // must grow, otherwise the decoder has made no progress, for instance at the end of the
        // stream, and the read fails instead of looping forever.
        if (position < blockStart || position >= blockStart + blockSize)
        {
            const auto before = decodedSoFar;

            if (! FLAC__stream_decoder_process_single (decoder) || error || decodedSoFar <= before)
                return fail();

            // Decoding only goes forward: samples that a frame skipped past can never arrive.
            if (position < blockStart)
                return fail();

            continue;
        }

        // For example, with blockStart 4096, blockSize 4096, position 5000 and 10000 samples still
        // wanted, n = min(8192 - 5000, 10000) = 3192.
        const auto n = (int) std::min (blockStart + blockSize - position, (juce::int64) (numSamples - done));
        copyFromBlock (destChannels, numDestChannels, startOffsetInDestBuffer + done, (size_t) (position - blockStart), n);
        done += n;
        position += n;
    }

    // A read that ends exactly at the last sample drains the rest of the stream and finishes the
    // decoder, so the MD5 verdict decides that read's result. Because finished is then set, any
    // later read restarts from byte 0.
    if (startSampleInFile + numSamples == lengthInSamples)
    {
        if (! FLAC__stream_decoder_process_until_end_of_stream (decoder))
            error = true;

        return finishDecoding();
    }

    return ! error;
}

bool StrictFlacReader::restartDecoding()
{
    // Finishing an active decoder returns it to the uninitialised state that init requires; a
    // finished decoder is already in that state.
    if (! finished)
        FLAC__stream_decoder_finish (decoder);

    finished = false;
    // These counters are reset so that the write callback's length check and the block lookup
    // start from zero again.
    decodedSoFar = 0;
    blockStart = 0;
    blockSize = 0;

    // The read callback reads the input sequentially, so the input has to be rewound before the
    // decoder is set up again.
    if (! input->setPosition (0) || ! initDecoder (*this))
        return false;

    return FLAC__stream_decoder_process_until_end_of_metadata (decoder) && ! error;
}

void StrictFlacReader::copyFromBlock (int* const* destChannels, int numDestChannels, int destOffset,
                                      size_t offsetInBlock, int n) const
{
    for (int c = 0; c < numDestChannels; ++c)
    {
        auto* dest = destChannels[c];

        if (dest == nullptr)
            continue;

        dest += destOffset;

        // Destination channels beyond the file's channel count are filled with zeros rather than
        // left untouched.
        if (c < (int) numChannels)
            std::memcpy (dest, buffer.data() + (size_t) c * maxFrameSamples + offsetInBlock, sizeof (int) * (size_t) n);
        else
            std::memset (dest, 0, sizeof (int) * (size_t) n);
    }
}

bool StrictFlacReader::finishDecoding()
{
    if (finished)
        return ! error;

    if (decoder == nullptr)
    {
        error = true;
        return false;
    }

    // libFLAC's finish returns false when the decoded audio's MD5 does not match the one in
    // STREAMINFO.
    const bool md5Good = FLAC__stream_decoder_finish (decoder);
    finished = true;

    // A stream that stops short of its announced length fails here even when every frame decoded
    // cleanly.
    if (error || ! md5Good || decodedSoFar != lengthInSamples || shouldExit())
        error = true;

    return ! error;
}

bool StrictFlacReader::verifyWholeStream()
{
    if (! ok || error)
        return false;

    if (shouldExit())
    {
        error = true;
        return false;
    }

    // A finished decoder is uninitialised: processing it would fail a good file, so its verdict stands.
    if (finished)
        return true;

    // This decodes every remaining frame, overwriting buffer as it goes, so the held block ends at
    // the file's end.
    if (! FLAC__stream_decoder_process_until_end_of_stream (decoder))
        error = true;

    return finishDecoding();
}
