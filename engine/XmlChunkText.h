#pragma once

// What text from a file's "iXML" and "axml" chunks may go to JUCE's XML parser. JUCE 7's parser
// trusts its input: text that is not UTF-8 leads it past the end of its buffer; a processing
// instruction inside an element followed by text ("<a><?x?>b</a>", well-formed XML) makes it loop
// for ever; a DOCTYPE's entities expand without bound; every level of nesting is a level of
// recursion on the reading thread's stack; and an unclosed comment, close tag or entity is searched
// for again to the end of the text at each level or each character. Text that could do any of this
// is hidden from the parser (the chunk gives no metadata); real chunks do none of it.

#include "engine/Utf8Text.h"

#include <cstddef>
#include <cstdint>

/** Follows a chunk's text piece by piece, up to its first zero byte (where the juce::String that
    JUCE makes of it ends), and tells whether JUCE's XML parser may be given it.
*/
class XmlChunkTextCheck
{
public:
    /** The most element starts ('<' followed by a name) the text may hold: a bound on the parser's
        nesting, so its recursion stays far inside a thread's stack.
    */
    static constexpr int maxElementStarts = 4096;

    /** The longest text the parser may be given, in bytes: its work on text it cannot close grows
        faster than the text.
    */
    static constexpr std::size_t maxTextBytes = 1 << 20;

    /** Takes the next bytes of the text; bytes after a zero byte or after a fault are ignored. */
    void feed (const void* bytes, std::size_t size) noexcept;

    /** True once nothing that follows can change the verdict. */
    bool settled() const noexcept { return faulty || ended; }

    /** The verdict on everything fed so far, taken as the whole text. */
    bool safeForParser() const noexcept;

private:
    void take (std::uint8_t c) noexcept;
    bool takeMarkupStart (std::uint8_t c) noexcept;   // c follows a '<'; false on a fault
    void trackComment (std::uint8_t c) noexcept;

    Utf8TextCheck utf8;
    std::size_t length = 0;
    int elementStarts = 0;
    std::uint8_t previous = 0;
    int doctypeMatched = 0;        // bytes of "<!DOCTYPE" matched so far
    int commentOpenMatched = 0;    // bytes of "<!--" matched so far
    int commentCloseMatched = 0;   // bytes of "-->" matched so far
    bool rootBegun = false;
    bool commentOpen = false;    // a "<!--" with no "-->" after it yet
    bool closeTagOpen = false;   // a "</" with no '>' after it yet
    bool entityOpen = false;     // a '&' with no ';' after it yet
    bool ended = false, faulty = false;
};

/** True when JUCE's XML parser may be given the text in these bytes (up to the first zero byte,
    or all of them).
*/
bool isSafeXmlChunkText (const void* bytes, std::size_t size) noexcept;
