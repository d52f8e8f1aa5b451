#include "engine/Utf8Text.h"

void Utf8TextCheck::feed (const void* bytes, size_t size) noexcept
{
    const auto* b = static_cast<const std::uint8_t*> (bytes);

    for (size_t i = 0; i < size && ! settled(); ++i)
    {
        const auto c = b[i];

        if (pending > 0)
        {
            // A zero byte here is a fault as well: the sequence is cut short.
            if (c < low || c > high)
            {
                faulty = true;
                break;
            }

            --pending;
            low = 0x80;
            high = 0xbf;
            continue;
        }

        low = 0x80;
        high = 0xbf;

        if (c == 0)
            ended = true;
        else if (c < 0x80)
            continue;
        else if (c >= 0xc2 && c <= 0xdf)
            pending = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            pending = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;    // else overlong
            high = c == 0xed ? 0x9f : 0xbf;   // else a surrogate
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            pending = 3;
            low = c == 0xf0 ? 0x90 : 0x80;    // else overlong
            high = c == 0xf4 ? 0x8f : 0xbf;   // else above U+10FFFF
        }
        else
            faulty = true;   // a continuation byte without a lead, C0, C1 or F5-FF
    }
}
