#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Opens a RIFX file (a WAV file whose sizes, format fields and samples are big-endian), which
    JUCE's WAV reader does not take. PCM integer of 8 to 32 bits and 32-bit float are read.

    The reader gives what JUCE's WAV reader gives for the same file in RIFF form: the format name
    "WAV file", the sample rate, channel count, bit depth and float flag of the "fmt " chunk as
    JUCE reads them, and the metadata of the "fmt ", LIST "INFO", "iXML" and "axml" chunks (an
    XML chunk whose text is not well-formed UTF-8 gives none, as from openCheckedReader); like
    JUCE's reader it walks the chunks only as far as the container size says, and a "data" chunk
    met before "fmt " gives no frames. Its sample reads take whole frames from the first "data"
    chunk through the stream and fail when a read or seek comes up short.

    Takes the stream; returns null (deleting the stream) when the header holds no format that can
    be read, or when the thread is asked to exit.
*/
std::unique_ptr<juce::AudioFormatReader> createRifxReader (std::unique_ptr<juce::InputStream> stream);
