// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/PlainTerminalText.h"

// Goes through the text once from the front: SequenceLength judges the sequence at each position,
// and PlainTerminalText copies its bytes or puts U+FFFD in their place.
static const char* const REPLACEMENT = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence that starts at text[at], or 0.
// Overlong forms, surrogates and values beyond U+10FFFF are not valid.
static std::size_t SequenceLength(const std::string& text, std::size_t at, unsigned& codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned minimum = 0;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    // C0 and C1 could start only overlong forms of ASCII, so the two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule out everything: E0 80 80 decodes to 0, below the minimum
    // 0x800, and ED A0 80 to the surrogate U+D800.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

std::string PlainTerminalText(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size())
    {
        unsigned codePoint = 0;
        const std::size_t length = SequenceLength(text, at, codePoint);
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        if (length == 0 || control)
        {
            plain += REPLACEMENT;
            // An invalid sequence costs one byte, so the text behind it is read afresh: C3 41
            // gives U+FFFD and then A. A control goes as a whole: C2 85 becomes one U+FFFD.
            at += length == 0 ? 1 : length;
        }
        else
        {
            plain.append(text, at, length);
            at += length;
        }
    }
    return plain;
}
