// Feeds arbitrary bytes through openCheckedReader and a full read. The first byte picks the file
// name's extension (".wav", ".aif" or ".flac"), the rest is the file.

#include "engine/CheckedReader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    static const fuzzsupport::ScratchFolder scratch;
    static const char* const extensions[] = { "input.wav", "input.aif", "input.flac" };
    const auto file = scratch.folder.getChildFile (extensions[data[0] % 3]);

    if (! file.replaceWithData (data + 1, size - 1))
        return 0;

    if (auto reader = openCheckedReader (fuzzsupport::formats(), file))
        fuzzsupport::readWhole (*reader);

    file.deleteFile();
    return 0;
}
