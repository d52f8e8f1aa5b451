#pragma once

// Project folders for the pipeline tests and benchmarks: named audio files made from signals and
// written through JUCE's own writers (or, for the 32-bit forms JUCE 7 cannot write, a few bytes of
// header written here), plus the odd non-audio entries a real project folder holds (copies, junk,
// links, sparse giants, output folders).

#include "engine/LiteralPaths.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <utility>
#include <vector>

namespace testsupport
{
/** What a generated file carries. Every non-silent signal is a tone plus noise drawn from the
    file's seed, so two files are equal only when they share kind, length, format and seed.
*/
enum class Signal
{
    mono,            // one channel
    stereo,          // genuine stereo: unrelated left and right
    dualMono,        // two identical channels
    inverted,        // right is the exact negative of left
    oneSidedLeft,    // left carries the signal, right is digital silence
    oneSidedRight,   // right carries the signal, left is digital silence
    panned,          // one signal at two levels (see AudioFileRecipe::panDb)
    silent,          // digital silence on every channel
    clipped,         // full-scale signal, flat tops at +-1.0 (mono unless numChannels says otherwise)
    multiChannel     // unrelated channels; 4 unless numChannels says otherwise
};

/** How a generated audio file looks. The container follows the file's extension. */
struct AudioFileRecipe
{
    Signal signal = Signal::mono;
    int numChannels = 0;           // 0: the signal's own count (1, 2, or 4 for multiChannel)
    double seconds = 0.25;         // length, unless numSamples is set
    juce::int64 numSamples = -1;   // length in samples when >= 0 (0 gives a file with no samples)
    double sampleRate = 48000.0;
    int bitsPerSample = 24;
    bool floatingPoint = true;   // 32-bit only: float (JUCE's choice for WAV) or integer PCM
    float amplitude = 0.5f;      // peak of the signal (ignored by silent and clipped)
    double panDb = 6.0;          // panned: left minus right level in dB; negative = right louder
    juce::uint32 seed = 0;       // 0: the folder's next seed, so no two files match by accident
};

/** The number of samples a recipe asks for. */
juce::int64 recipeLength (const AudioFileRecipe& recipe);

/** Writes a generated audio file (blocks of 64k samples, so long files need little memory).
    WAV/AIFF/FLAC by extension; 32-bit integer WAV and 32-bit AIFF (integer or "fl32" float) are
    written by hand because JUCE 7's writers cannot. Creates the parent folder. Fails the calling
    test (and returns false) when the file cannot be written.
*/
bool writeSignalFile (const juce::File& file, const AudioFileRecipe& recipe);

//==============================================================================
/** Builds a project folder below a root (usually a ScratchFolder). Paths are relative to the root,
    with "/" separators; parent folders are created as needed. Every add returns the full file.
*/
class ProjectFolder
{
public:
    explicit ProjectFolder (const juce::File& root);

    const juce::File& root() const noexcept { return rootFolder; }
    juce::File file (const juce::String& relativePath) const { return joinPathLiterally (rootFolder, relativePath); }

    /** A generated audio file. */
    juce::File add (const juce::String& relativePath, AudioFileRecipe recipe = {});

    /** A mono L/R pair with their own lengths (in samples) and unrelated content; recipe gives the
        format (its signal, length and seed are ignored).
    */
    std::pair<juce::File, juce::File> addLRPair (const juce::String& leftRelativePath,
                                                 const juce::String& rightRelativePath,
                                                 juce::int64 leftSamples, juce::int64 rightSamples,
                                                 AudioFileRecipe recipe = {});

    /** A byte-identical copy of a file already in the folder (a duplicate). */
    juce::File addCopy (const juce::String& fromRelativePath, const juce::String& toRelativePath);

    /** A file holding exactly these bytes (junk, damaged or hand-built audio). */
    juce::File addBytes (const juce::String& relativePath, const juce::MemoryBlock& bytes);
    juce::File addText (const juce::String& relativePath, const juce::String& text);

    /** An empty folder (e.g. an old "twl" output folder). */
    juce::File addFolder (const juce::String& relativePath);

    /** A symbolic link at relativePath pointing at target (which need not exist). */
    juce::File addLink (const juce::String& relativePath, const juce::File& target);

    /** A silent 16-bit mono 48 kHz WAV of exactly totalBytes bytes whose data chunk covers the
        whole file, made sparse so that it costs no disk space. totalBytes is rounded up to even.
    */
    juce::File addSparseWav (const juce::String& relativePath, juce::int64 totalBytes);

private:
    juce::File rootFolder;
    juce::uint32 nextSeed = 1;
};

/** Sources for every way an output is made: copies (WAV, AIFF, FLAC, stereo), a streamed
    rewrite, a conversion to mono, a resample in memory and a joined L/R pair, in subfolders.
*/
std::vector<juce::String> addEveryKindOfSource (ProjectFolder& project);

//==============================================================================
/** The shared benchmark folder: 40 files of 24-bit 48 kHz audio, 2 to 5 minutes each (times
    durationScale): dual-mono and genuine stereo, mono, one-sided stereo, and a few FLAC files,
    some in subfolders. The same arguments always give the same bytes.
*/
struct GeneratedFolder
{
    std::vector<juce::File> files;   // in the order written
    juce::int64 totalBytes = 0;
};

GeneratedFolder writeBenchmarkProjectFolder (const juce::File& root, double durationScale = 1.0);
}   // namespace testsupport
