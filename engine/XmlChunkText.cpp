/*
 * Scans a chunk's text byte by byte up to its first zero byte, keeping counters and open flags
 * that safeForParser turns into a verdict. feed gives each piece to the UTF-8 check and each byte
 * to take, which counts length, matches a DOCTYPE opening, judges the byte after each '<' and
 * follows comments, close tags and entities; a fault ends all scanning.
 */
#include "engine/XmlChunkText.h"

#include <algorithm>

void XmlChunkTextCheck::feed (const void* bytes, std::size_t size) noexcept
{
    if (settled())
        return;

    const auto* b = static_cast<const std::uint8_t*> (bytes);
    std::size_t n = 0;

    while (n < size && b[n] != 0)
        ++n;

    // The UTF-8 check gets the zero byte as well, never the bytes after it.
    utf8.feed (bytes, n < size ? n + 1 : size);

    for (std::size_t i = 0; i < n && ! faulty; ++i)
        take (b[i]);

    if (n < size)
        ended = true;
}

void XmlChunkTextCheck::take (std::uint8_t c) noexcept
{
    static constexpr char doctype[] = "<!DOCTYPE";

    // A mismatch restarts at 1 when the byte is itself a '<', so "<<!DOCTYPE" is still caught: the
    // second '<' leaves 1, then '!' makes 2.
    doctypeMatched = c == (std::uint8_t) doctype[doctypeMatched] ? doctypeMatched + 1 : (c == '<' ? 1 : 0);
    faulty = ++length > maxTextBytes || doctypeMatched == (int) sizeof (doctype) - 1
             || (previous == '<' && ! takeMarkupStart (c));

    if (faulty)
        return;

    trackComment (c);

    if (c == '>')
        closeTagOpen = false;
    else if (c == '&')
        entityOpen = true;
    else if (c == ';')
        entityOpen = false;

    previous = c;
}

bool XmlChunkTextCheck::takeMarkupStart (std::uint8_t c) noexcept
{
    // Before the root a processing instruction is skipped whole; inside it, the parser rolls back
    // over it without end.
    if (c == '?')
        return ! rootBegun;

    if (c == '/')
        closeTagOpen = true;
    else if (c != '!')
        rootBegun = ++elementStarts > 0;

    return elementStarts <= maxElementStarts;
}

void XmlChunkTextCheck::trackComment (std::uint8_t c) noexcept
{
    static constexpr char opening[] = "<!--";

    // A comment's close is looked for only after its whole opening, as the parser does.
    if (commentOpen)
    {
        // Extra dashes hold the count at 2, so "--->" closes: 1, 2, 2, then '>' makes 3.
        commentCloseMatched = c == '-' ? std::min (commentCloseMatched + 1, 2)
                                       : (c == '>' && commentCloseMatched == 2 ? 3 : 0);
        commentOpen = commentCloseMatched < 3;
    }

    commentOpenMatched = c == (std::uint8_t) opening[commentOpenMatched] ? commentOpenMatched + 1 : (c == '<' ? 1 : 0);

    if (commentOpenMatched == (int) sizeof (opening) - 1)
    {
        commentOpen = true;
        commentCloseMatched = 0;
        commentOpenMatched = 0;
    }
}

bool XmlChunkTextCheck::safeForParser() const noexcept
{
    return ! faulty && utf8.wellFormed() && ! commentOpen && ! closeTagOpen && ! entityOpen;
}

bool isSafeXmlChunkText (const void* bytes, std::size_t size) noexcept
{
    XmlChunkTextCheck check;
    check.feed (bytes, size);
    return check.safeForParser();
}
