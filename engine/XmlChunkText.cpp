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

    utf8.feed (bytes, n < size ? n + 1 : size);

    for (std::size_t i = 0; i < n && ! faulty; ++i)
        take (b[i]);

    if (n < size)
        ended = true;
}

void XmlChunkTextCheck::take (std::uint8_t c) noexcept
{
    static constexpr char doctype[] = "<!DOCTYPE";
    static constexpr char commentOpenText[] = "<!--";

    if (++length > maxTextBytes)
    {
        faulty = true;
        return;
    }

    if (previous == '<')
    {
        if (c == '?')
        {
            // Before the root a processing instruction is skipped whole; inside it, the parser
            // rolls back over it without end.
            if (rootBegun)
            {
                faulty = true;
                return;
            }
        }
        else if (c == '/')
        {
            closeTagOpen = true;
        }
        else if (c != '!')
        {
            rootBegun = true;

            if (++elementStarts > maxElementStarts)
            {
                faulty = true;
                return;
            }
        }
    }

    doctypeMatched = c == (std::uint8_t) doctype[doctypeMatched] ? doctypeMatched + 1 : (c == '<' ? 1 : 0);

    if (doctypeMatched == (int) sizeof (doctype) - 1)
    {
        faulty = true;
        return;
    }

    // A comment's close is looked for only after its whole opening, as the parser does.
    if (commentOpen)
    {
        commentCloseMatched = c == '-' ? std::min (commentCloseMatched + 1, 2) : (c == '>' && commentCloseMatched == 2 ? 3 : 0);

        if (commentCloseMatched == 3)
        {
            commentOpen = false;
            commentCloseMatched = 0;
        }
    }

    commentOpenMatched = c == (std::uint8_t) commentOpenText[commentOpenMatched] ? commentOpenMatched + 1 : (c == '<' ? 1 : 0);

    if (commentOpenMatched == (int) sizeof (commentOpenText) - 1)
    {
        commentOpen = true;
        commentCloseMatched = 0;
        commentOpenMatched = 0;
    }

    if (c == '>')
        closeTagOpen = false;
    else if (c == '&')
        entityOpen = true;
    else if (c == ';')
        entityOpen = false;

    previous = c;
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
