// Feeds arbitrary bytes through openCheckedReader and a full read. The first byte picks the file
// name's extension (".wav", ".aif" or ".flac"), the rest is the file.

#include "engine/CheckedReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
/** A folder of this process's own (on tmpfs when there is one: every input is written to a
    file), removed when the process ends.
*/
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

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;

    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();

    return manager;
}

void readWhole (juce::AudioFormatReader& reader)
{
    // A block per read, as the engine reads; enough channels for any reader that opens.
    constexpr int blockSize = 4096;
    const int channels = (int) juce::jmin (reader.numChannels, 1024u);
    std::vector<int> storage ((size_t) juce::jmax (1, channels) * blockSize);
    std::vector<int*> dest;

    for (int c = 0; c < channels; ++c)
        dest.push_back (storage.data() + (size_t) c * blockSize);

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += blockSize)
    {
        const auto n = (int) juce::jmin ((juce::int64) blockSize, reader.lengthInSamples - pos);

        if (! reader.read (dest.data(), channels, pos, n, false))
            return;
    }
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    static const ScratchFolder scratch;
    static const char* const extensions[] = { "input.wav", "input.aif", "input.flac" };
    const auto file = scratch.folder.getChildFile (extensions[data[0] % 3]);

    if (! file.replaceWithData (data + 1, size - 1))
        return 0;

    if (auto reader = openCheckedReader (formats(), file))
        readWhole (*reader);

    file.deleteFile();
    return 0;
}
