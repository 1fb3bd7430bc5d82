// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/SanitizeName.h"

// Filters a name by fixed ASCII ranges, whatever the locale, keeping the order of the bytes:
// "Zoë-7" in UTF-8 becomes "Zo7".
static bool IsStorable(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

std::string SanitizeName(const std::string& name)
{
    std::string kept;
    kept.reserve(name.size());
    for (char c : name)
        if (IsStorable(static_cast<unsigned char>(c)))
            kept += c;
    if (kept.empty())
        return "noname";
    return kept;
}
