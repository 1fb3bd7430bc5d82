// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Utf8.h"

static bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Bytes of the sequence that starts with lead byte c (1 for anything that
// does not start a multi-byte sequence).
static std::size_t SequenceLength(unsigned char c)
{
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 1;
}

void Utf8PopLastCharacter(std::string& text)
{
    if (text.empty())
        return;
    std::size_t end = text.size();
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && IsContinuation(static_cast<unsigned char>(text[start])))
        --start;
    unsigned char lead = static_cast<unsigned char>(text[start]);
    if (start < end - 1 && SequenceLength(lead) == end - start)
        text.erase(start);
    else
        text.pop_back();
}

std::string Utf8Prefix(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    // Step back over a character that the cut would split.
    std::size_t start = cut;
    while (start > 0 && cut - start < 4 && IsContinuation(static_cast<unsigned char>(text[start])))
        --start;
    if (start < cut)
    {
        unsigned char lead = static_cast<unsigned char>(text[start]);
        if (SequenceLength(lead) > cut - start)
            cut = start;
    }
    return text.substr(0, cut);
}
