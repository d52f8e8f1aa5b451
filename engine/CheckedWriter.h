#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** One audio output on its way to its target. The samples go into a temporary file beside the
    target through a stream that latches every write, seek and flush failure; only
    commitCheckedWriter moves the file into place. Destroying the record without a successful
    commit closes the writer and deletes the temporary file, so nothing half written is left.

    The stream keeps a pointer to `failed`, so the record is neither copyable nor movable.
*/
struct CheckedWriter
{
    CheckedWriter() = default;
    ~CheckedWriter();

    /** The temporary file and the target it will replace; null before createCheckedWriter. */
    std::unique_ptr<juce::TemporaryFile> temp;

    /** Latched by the output stream on any failed write, seek or flush; never cleared. */
    bool failed = false;

    /** The extension was exactly ".flac": the commit decodes the file again before publishing. */
    bool isFlac = false;

    /** Samples per channel handed to the writer; the caller adds each block after writing it. */
    juce::int64 samplesWritten = 0;

    /** Null when no writer could be made; owns its output stream. Declared last so that it is
        destroyed (and the file closed) before the temporary file is deleted.
    */
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (CheckedWriter)
    JUCE_DECLARE_NON_MOVEABLE (CheckedWriter)
};

/** Prepares `w` to write `target` through a temporary file in the target's folder (created when
    missing; during a run only below the run's own output folder, see prepareOutputFolderFor in
    OutputLeftovers.h, so a target outside it gets no writer). The container follows `extension`, compared exactly: ".wav"/".wave", ".aif"/".aiff",
    or ".flac" (16 or 24 bits only, compression level 5, no metadata). 32-bit WAV is IEEE float.

    Leaves `w.writer` null when the file cannot be opened, the extension is unknown or the format
    refuses the settings; the caller tests `writer` and `failed` afterwards.
*/
void createCheckedWriter (CheckedWriter& w, const juce::File& target, const juce::String& extension,
                          int numChannels, int bitsPerSample, const juce::StringPairArray& metadata,
                          double sampleRate);

/** Closes the writer and publishes the temporary file at the target. A FLAC output is decoded
    again in full first and must match its MD5 and `samplesWritten`.

    Returns false, deletes the temporary file and leaves the target as it was when there is no
    writer, a failure was latched, the verification fails, the thread is asked to exit, the run's
    output folder has been moved or deleted, or the final move fails.
*/
bool commitCheckedWriter (CheckedWriter& w);

/** Writes the whole buffer to `target` through a CheckedWriter in blocks of 4096 samples.

    Returns true only when the output was published (a buffer with channels and no samples gives a
    valid WAV or AIFF file without sample frames); false for a buffer without channels, no writer, a
    latched failure, a failed write, a cancel or a failed commit, with the target untouched and
    no temporary file left.
*/
bool writeBufferToFile (const juce::File& target, const juce::String& extension,
                        const juce::AudioBuffer<float>& buffer, int sampleRate, int bitsPerSample,
                        const juce::StringPairArray& metadata);

/** The outcome of copyFileSafely. */
struct SafeCopyResult
{
    /** The copy now stands at the target. */
    bool published = false;

    /** A file (or something whose kind cannot be read) already stood at the target, so nothing
        was copied and nothing was overwritten.
    */
    bool targetExisted = false;
};

/** Copies `source` to `target` through a temporary file, never over an existing file. WAV and AIFF
    copies must pass the container check before they are published.

    Returns published false when the copy, the container check or the final move fails, when the
    thread is asked to exit, when the target may not be published (outside the run's own output
    folder, or that folder moved or deleted: see prepareOutputFolderFor), or when the target exists (then targetExisted is true). The temporary
    file never outlives the call.
*/
SafeCopyResult copyFileSafely (const juce::File& source, const juce::File& target);
