#pragma once

// A check of text taken from a file's chunks before JUCE turns it into a juce::String. JUCE keeps
// such bytes as they are, and its XML parser and parts of its string iteration step by what a lead
// byte announces without looking at the bytes that follow: text that is not UTF-8 leads them past
// its end.

#include <cstddef>
#include <cstdint>

/** Follows text piece by piece, up to its first zero byte (where a juce::String made from it
    ends), and tells whether that text is well-formed UTF-8: no stray or missing continuation
    bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
*/
class Utf8TextCheck
{
public:
    /** Takes the next bytes of the text; bytes after a zero byte or after the first fault are
        ignored.
    */
    void feed (const void* bytes, size_t size) noexcept;

    /** True once the text has reached its zero byte or a fault: nothing after it can change the
        verdict.
    */
    bool settled() const noexcept { return ended || faulty; }

    /** The verdict on everything fed so far, taken as the whole text: a sequence cut off by the
        end of the bytes is a fault.
    */
    bool wellFormed() const noexcept { return ! faulty && (ended || pending == 0); }

private:
    int pending = 0;                        // continuation bytes still owed by the current sequence
    std::uint8_t low = 0x80, high = 0xbf;   // the range of the next continuation byte
    bool ended = false, faulty = false;
};
