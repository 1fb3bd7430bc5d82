// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Translate.h"

#include <libintl.h>

#include <cstdlib>
#include <vector>

// Looks up the report's German texts in gettext's catalogues and fills their placeholders. Tr, TrN
// and TrP fall back to the German text when no translation is found; FormatText then puts the
// arguments into the result.
const char* Tr(const char* german)
{
    return dgettext(TEXT_DOMAIN, german);
}

const char* TrN(const char* singular, const char* plural, unsigned long n)
{
    return dngettext(TEXT_DOMAIN, singular, plural, n);
}

const char* TrP(const char* context, const char* german)
{
    // gettext keeps a context as "context\004text"; an untranslated one
    // comes back whole, and then the German text stands.
    const std::string key = std::string(context) + '\004' + german;
    const char* translated = dgettext(TEXT_DOMAIN, key.c_str());
    // gettext returns the very pointer it was given when it finds nothing, so comparing addresses
    // is enough. key must stay unchanged until then.
    return translated == key.c_str() ? german : translated;
}

std::string FormatText(const char* format, std::initializer_list<std::string> arguments)
{
    const std::vector<std::string> values(arguments);
    std::string text;
    std::size_t next = 0;
    for (const char* c = format; *c != '\0'; ++c)
    {
        if (*c != '%')
        {
            text += *c;
            continue;
        }
        if (c[1] == '%')
        {
            text += '%';
            ++c;
            continue;
        }
        std::size_t index = next;
        const char* at = c + 1;
        if (*at >= '1' && *at <= '9')
        {
            char* end = nullptr;
            const unsigned long position = std::strtoul(at, &end, 10);
            if (end != nullptr && end[0] == '$')
            {
                // Positions count from 1: "%2$s" gives index 1, and a plain "%s" after it takes
                // index 2, because next follows the last index used.
                index = position - 1;
                at = end + 1;
            }
        }
        if (*at != 's')
        {
            // Not a placeholder of ours: the percent sign stands as it is.
            text += '%';
            // c has not moved past the sign, so the characters after it are copied one by one: "5%
            // mehr" stays as it is.
            continue;
        }
        if (index < values.size())
            text += values[index];
        next = index + 1;
        c = at;
    }
    return text;
}
