#pragma once

// Gives the few JUCE 8 names that this code uses their meaning on the JUCE 7 that Debian ships.
// Include it after the JUCE module headers that it adapts; each block appears only when its
// module is present and the JUCE at hand lacks the name.

#include <juce_core/juce_core.h>

#include <memory>

#if defined(JUCE_AUDIO_FORMATS_H_INCLUDED) && JUCE_MAJOR_VERSION < 8
namespace juce
{
//==============================================================================
/** The writer settings that JUCE 8 passes to AudioFormat::createWriterFor as one value. */
class AudioFormatWriterOptions
{
public:
    enum class SampleFormat
    {
        integral,
        floatingPoint
    };

    [[nodiscard]] AudioFormatWriterOptions withSampleRate (double x) const { return with (&AudioFormatWriterOptions::sampleRate, x); }
    [[nodiscard]] AudioFormatWriterOptions withNumChannels (int x) const { return with (&AudioFormatWriterOptions::numChannels, x); }
    [[nodiscard]] AudioFormatWriterOptions withBitsPerSample (int x) const { return with (&AudioFormatWriterOptions::bitsPerSample, x); }
    [[nodiscard]] AudioFormatWriterOptions withQualityOptionIndex (int x) const { return with (&AudioFormatWriterOptions::qualityOptionIndex, x); }
    [[nodiscard]] AudioFormatWriterOptions withSampleFormat (SampleFormat x) const { return with (&AudioFormatWriterOptions::sampleFormat, x); }
    [[nodiscard]] AudioFormatWriterOptions withMetadataValues (const StringPairArray& x) const { return with (&AudioFormatWriterOptions::metadataValues, x); }

    double getSampleRate() const { return sampleRate; }
    int getNumChannels() const { return numChannels; }
    int getBitsPerSample() const { return bitsPerSample; }
    int getQualityOptionIndex() const { return qualityOptionIndex; }
    SampleFormat getSampleFormat() const { return sampleFormat; }
    const StringPairArray& getMetadataValues() const { return metadataValues; }

private:
    template <typename Member, typename Value>
    AudioFormatWriterOptions with (Member member, Value&& value) const
    {
        auto copy = *this;
        copy.*member = std::forward<Value> (value);
        return copy;
    }

    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 16;
    int qualityOptionIndex = 0;
    SampleFormat sampleFormat = SampleFormat::integral;
    StringPairArray metadataValues;
};

/** JUCE 8's AudioFormat::createWriterFor (std::unique_ptr<OutputStream>&, options), as a free
    function: on success the writer owns the stream and `stream` is left null; on refusal the
    stream stays with the caller. JUCE 7's writers choose IEEE float for 32-bit WAV by themselves
    and refuse 32-bit AIFF, so the sample format needs no further translation here.
*/
inline std::unique_ptr<AudioFormatWriter> createWriterFor (AudioFormat& format,
                                                           std::unique_ptr<OutputStream>& stream,
                                                           const AudioFormatWriterOptions& options)
{
    if (stream == nullptr)
        return {};

    std::unique_ptr<AudioFormatWriter> writer (format.createWriterFor (stream.get(),
                                                                       options.getSampleRate(),
                                                                       (unsigned int) options.getNumChannels(),
                                                                       options.getBitsPerSample(),
                                                                       options.getMetadataValues(),
                                                                       options.getQualityOptionIndex()));
    if (writer != nullptr)
        stream.release();   // the writer owns it now

    return writer;
}
}   // namespace juce
#endif

#if defined(JUCE_GRAPHICS_H_INCLUDED) && JUCE_MAJOR_VERSION < 8
namespace juce
{
//==============================================================================
/** JUCE 8's description of a font. Converts to a juce::Font; a font bound to a typeface
    (withTypeface) always draws with that typeface. JUCE 7 has no per-font fallback switch, so
    the fallback flag is kept but has no effect.
*/
class FontOptions
{
public:
    FontOptions() = default;

    [[nodiscard]] FontOptions withName (const String& x) const
    {
        auto c = *this;
        c.name = x;
        return c;
    }
    [[nodiscard]] FontOptions withStyle (const String& x) const
    {
        auto c = *this;
        c.style = x;
        return c;
    }
    [[nodiscard]] FontOptions withHeight (float x) const
    {
        auto c = *this;
        c.height = x;
        return c;
    }
    [[nodiscard]] FontOptions withTypeface (Typeface::Ptr x) const
    {
        auto c = *this;
        c.typeface = std::move (x);
        return c;
    }
    [[nodiscard]] FontOptions withFallbackEnabled (bool x = true) const
    {
        auto c = *this;
        c.fallbackEnabled = x;
        return c;
    }

    const String& getName() const { return name; }
    const String& getStyle() const { return style; }
    float getHeight() const { return height; }
    Typeface::Ptr getTypeface() const { return typeface; }
    bool getFallbackEnabled() const { return fallbackEnabled; }

    operator Font() const
    {
        if (typeface != nullptr)
            return Font (typeface).withHeight (height);

        return Font (name.isEmpty() ? Font::getDefaultSansSerifFontName() : name,
                     style.isEmpty() ? String ("Regular") : style,
                     height);
    }

private:
    String name, style;
    float height = 14.0f;
    Typeface::Ptr typeface;
    bool fallbackEnabled = true;
};
}   // namespace juce
#endif
