// Runs the preflight's checks of one file (validation, the 32-bit rule, the hash, the peak, the
// one-sided detection and the stereo analysis, and the file's rows in the report) on arbitrary
// bytes written to a file in an otherwise empty target folder. The first three bytes pick the
// extension and the settings, the rest is the file:
//   byte 0: extension (".wav", ".aif", ".flac"); bit 7 writes the file twice, as the left and the
//           right member of an L/R pair, with joining on;
//   byte 1: preserve the container, duplicates and empty files, clipped files, strip a silent side,
//           skip empty files and duplicates, normalise, panned mono (two bits: off, 1, 6, 24 dB);
//   byte 2: target rate (preserve, 44.1, 48, 96 kHz), bit depth (preserve, 16, 24, 32), chunk
//           length (3 s, 1 ms, 10 ms, 0.1 s).

#include "pipeline/FolderScanThread.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
PreflightSettings settingsFrom (std::uint8_t flags, std::uint8_t choices, bool pair)
{
    static const int rates[] = { 0, 44100, 48000, 96000 };
    static const int depths[] = { 0, 16, 24, 32 };
    static const double chunks[] = { 3.0, 0.001, 0.01, 0.1 };
    static const double panned[] = { 0.0, 1.0, 6.0, 24.0 };

    PreflightSettings s;
    s.preserveOriginalFormat = (flags & 1) != 0;
    s.detectDupEmpty = (flags & 2) != 0;
    s.detectClipped = (flags & 4) != 0;
    s.stripSilentStereoSide = (flags & 8) != 0;
    s.skipEmptyAndDup = s.detectDupEmpty && (flags & 16) != 0;
    s.normaliseOn = (flags & 32) != 0;
    s.pannedMonoMaxDiffDb = panned[(flags >> 6) & 3];
    s.targetSampleRate = rates[choices & 3];
    s.targetBitDepth = depths[(choices >> 2) & 3];
    s.chunkSeconds = chunks[(choices >> 4) & 3];
    s.joinLRMonoPairs = pair;
    return s;
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;

    static const fuzzsupport::ScratchFolder scratch;
    static const char* const extensions[] = { ".wav", ".aif", ".flac" };
    const auto extension = extensions[(data[0] & 0x7f) % 3];
    const bool pair = (data[0] & 0x80) != 0;
    const auto folder = scratch.folder.getChildFile ("project");
    folder.deleteRecursively();
    folder.createDirectory();

    for (const auto* name : { "take_L", "take_R" })
    {
        if (! folder.getChildFile (juce::String (name) + extension).replaceWithData (data + 3, size - 3))
            return 0;

        if (! pair)
            break;
    }

    // One thread: the checks run here, in file order, as the preflight's own thread runs them.
    FolderScanThread scan (folder, settingsFrom (data[1], data[2], pair), {}, [] (const juce::String&) {}, {});
    scan.threadCount = 1;
    scan.run();
    return 0;
}
