#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Opens an audio file through a reader that never hides damage.

    ".flac" gives a StrictFlacReader; ".wav", ".wave", ".aif" and ".aiff" give JUCE's reader (BW64
    files handed to it as RF64; RIFX files get the reader of RifxReader.h) behind a container check
    and a stream that latches every short read and failed seek, so a damaged or truncated file
    fails its sample reads instead of returning zeros; any other extension gives the first
    registered format's reader that accepts the file. Extensions are compared ignoring case.
    An "iXML" or "axml" chunk whose text is not well-formed UTF-8 is hidden from JUCE's XML
    parser, which reads past the end of such text: the file opens, without that chunk's metadata.

    Returns null when the file cannot be opened, its container is damaged, no format accepts it,
    JUCE's WAV or AIFF reader could not read it safely (see CheckedReader.cpp), a WAV reader's
    frames fall short of the "data" chunk that the container check found, a ".wav"/".aif"
    file is taken by neither of those two, or memory runs out.
*/
std::unique_ptr<juce::AudioFormatReader> openCheckedReader (juce::AudioFormatManager& formats,
                                                            const juce::File& file);

/** How often the calling thread's readers have turned a memory shortage into a failure (a null
    reader from openCheckedReader, an unusable FLAC reader) since the thread began. A look-ahead
    helper compares it before and after a piece of work: there a shortage is no verdict on the
    file, which the owner then reads on its own thread.
*/
unsigned int readerMemoryShortages() noexcept;

/** Counts one such shortage on the calling thread. */
void noteReaderMemoryShortage() noexcept;

/** True when the stream holds a WAV (RIFF, RIFX, RF64, BW64) or AIFF/AIFC container whose chunks
    fit the stream and whose audio data is present in full. Moves the stream's position; callers
    seek back afterwards. Returns false at its next chunk when the thread is asked to exit.
*/
bool validateContainerHeader (juce::InputStream& stream);
