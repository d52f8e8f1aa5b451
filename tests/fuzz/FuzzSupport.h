#pragma once

// What the fuzz targets share: a scratch folder for the inputs (every input is written to a file,
// as the engine reads files), a format manager, and a whole read of a reader.

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

#include <unistd.h>

namespace fuzzsupport
{
/** A folder of this process's own (on tmpfs when there is one), removed when the process ends. */
struct ScratchFolder
{
    ScratchFolder()
    {
        const juce::File shm ("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        folder = base.getChildFile ("trimwell-fuzz-" + juce::String ((int) ::getpid()));
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

inline juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;

    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();

    return manager;
}

/** Reads samples [start, end) in blocks of 4096, as the engine reads; false when a read fails. */
inline bool readRange (juce::AudioFormatReader& reader, juce::int64 start, juce::int64 end)
{
    constexpr int blockSize = 4096;
    // Enough channels for any reader that opens.
    const int channels = (int) juce::jmin (reader.numChannels, 1024u);
    std::vector<int> storage ((size_t) juce::jmax (1, channels) * blockSize);
    std::vector<int*> dest;

    for (int c = 0; c < channels; ++c)
        dest.push_back (storage.data() + (size_t) c * blockSize);

    for (auto pos = start; pos < end; pos += blockSize)
    {
        const auto n = (int) juce::jmin ((juce::int64) blockSize, end - pos);

        if (! reader.read (dest.data(), channels, pos, n, false))
            return false;
    }

    return true;
}

inline bool readWhole (juce::AudioFormatReader& reader)
{
    return readRange (reader, 0, reader.lengthInSamples);
}
}   // namespace fuzzsupport
