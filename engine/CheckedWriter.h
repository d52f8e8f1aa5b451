#pragma once

#include "engine/platform/HeldFolder.h"
#include "engine/platform/TemporaryOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

/** One audio output on its way to its target. The samples go into a new temporary file in the
    target's folder, which the record holds open with the file itself (see HeldFolder and
    TemporaryOutput), through a stream that latches every write, seek, flush and close failure;
    only commitCheckedWriter moves that very file into place, in that same folder, never over
    anything. Destroying the record without a successful commit
    closes the writer and removes the temporary file, so nothing half written is left.

    The stream keeps pointers to `failed` and `error`, so the record is neither copyable nor
    movable.
*/
struct CheckedWriter
{
    CheckedWriter() = default;
    ~CheckedWriter();

    /** The folder the output is made in; not open before createCheckedWriter or when it failed. */
    HeldFolder folder;

    /** The temporary file in `folder`, held open from its creation until the publish. */
    TemporaryOutput temporary;

    /** The target's own name in `folder`. */
    std::string targetName;

    /** Latched by the output stream on any failed write, seek, flush or close; never cleared. */
    bool failed = false;

    /** The errno of the first failure latched or met (0 when none): the reason in the log. */
    int error = 0;

    /** Why the output could not be made or published, as the log says it; "" when nothing failed
        or the failure was a stop.
    */
    juce::String failureReason;

    /** The extension was exactly ".flac": the commit decodes the file again before publishing. */
    bool isFlac = false;

    /** Samples per channel handed to the writer; the caller adds each block after writing it. */
    juce::int64 samplesWritten = 0;

    /** Null when no writer could be made; owns its output stream. Declared last so that it is
        destroyed (and the file closed) before the temporary file is removed.
    */
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (CheckedWriter)
    JUCE_DECLARE_NON_MOVEABLE (CheckedWriter)
};

/** Prepares `w` to write `target` through a new temporary file in the target's folder (created
    when missing; during a run reached only from the run's own output folder, see
    openOutputFolderFor in OutputLeftovers.h, so a target outside it gets no writer). The container
    follows `extension`, compared exactly: ".wav"/".wave", ".aif"/".aiff", or ".flac" (16 or 24
    bits only, compression level 5, no metadata). 32-bit WAV is IEEE float.

    Leaves `w.writer` null when the folder or the file cannot be made (then `failureReason` says
    why), the extension is unknown or the format refuses the settings; the caller tests `writer`
    and `failed` afterwards.
*/
void createCheckedWriter (CheckedWriter& w, const juce::File& target, const juce::String& extension,
                          int numChannels, int bitsPerSample, const juce::StringPairArray& metadata,
                          double sampleRate);

/** Closes the writer (the data is flushed to the disk), seals the file and publishes it at the
    target's name in the held folder, never over anything, and only as it was sealed (see
    TemporaryOutput). A FLAC output is decoded again in full first, read through the held file,
    and must match its MD5 and `samplesWritten`.

    Returns false, removes the temporary file and leaves the target's name as it was when there is
    no writer, a failure was latched, the verification fails, the thread is asked to exit, the
    run's output folder has been moved or deleted, the source held for the output has changed
    (heldSourceUnchanged), the file was changed after its checks, the name is taken or the final
    move fails; `failureReason` then says why (empty for a stop).
*/
bool commitCheckedWriter (CheckedWriter& w);

/** Writes the whole buffer to `target` through a CheckedWriter in blocks of 4096 samples.

    Returns true only when the output was published (a buffer with channels and no samples gives a
    valid WAV or AIFF file without sample frames); false for a buffer without channels, no writer, a
    latched failure, a failed write, a cancel or a failed commit, with the target untouched and
    no temporary file left. `failureReason`, when given, gets the reason of a failure that has
    one (see commitCheckedWriter).
*/
bool writeBufferToFile (const juce::File& target, const juce::String& extension,
                        const juce::AudioBuffer<float>& buffer, int sampleRate, int bitsPerSample,
                        const juce::StringPairArray& metadata, juce::String* failureReason = nullptr);

/** The outcome of copyFileSafely. */
struct SafeCopyResult
{
    /** The copy now stands at the target. */
    bool published = false;

    /** A file (or something whose kind cannot be read) already stood at the target, so nothing
        was copied and nothing was overwritten.
    */
    bool targetExisted = false;

    /** Why the copy was not published, as the log says it; "" when it was, or when a stop ended it. */
    juce::String failureReason;
};

/** Copies `source` to `target` through a new temporary file in the target's folder, held as for
    a CheckedWriter, never over an existing file. WAV and AIFF copies must pass the container check,
    read through the held file, before they are published.

    Returns published false when the copy, the container check or the final move fails, when the
    thread is asked to exit, when the target may not be published (outside the run's own output
    folder, or that folder moved or deleted: see openOutputFolderFor), when the source held for the
    output has changed (heldSourceUnchanged), or when a file stands at the target (then
    targetExisted is true, also when one appeared while the copy ran). The temporary file never
    outlives the call.
*/
SafeCopyResult copyFileSafely (const juce::File& source, const juce::File& target);
