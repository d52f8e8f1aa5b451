// Feeds arbitrary bytes, as a ".flac" file, through the strict FLAC reader the ways the engine
// uses it: the first byte picks the pattern (the whole-stream verification that validation runs,
// a read from start to end that finishes the decoder, or a read of the second half and then the
// first, which restarts decoding from byte 0), the rest is the file.

#include "engine/CheckedReader.h"
#include "engine/StrictFlacReader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    static const fuzzsupport::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("input.flac");

    if (! file.replaceWithData (data + 1, size - 1))
        return 0;

    if (auto reader = openCheckedReader (fuzzsupport::formats(), file))
    {
        const auto length = reader->lengthInSamples;

        switch (data[0] % 3)
        {
            case 0:
                if (auto* flac = dynamic_cast<StrictFlacReader*> (reader.get()))
                    flac->verifyWholeStream();
                break;
            case 1:
                fuzzsupport::readWhole (*reader);
                break;
            default:
                if (fuzzsupport::readRange (*reader, length / 2, length))
                    fuzzsupport::readRange (*reader, 0, length / 2);
                break;
        }
    }

    file.deleteFile();
    return 0;
}
