// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CsvField.h"

#include <cstring>

// Wraps text in quotes and doubles the quotes inside it, which a plain column name skips: a"b
// becomes "a""b".
std::string CsvField(const std::string& text)
{
    std::string field = "\"";
    // strchr also finds the terminating zero, so an empty text must not reach it.
    if (!text.empty() && std::strchr("=+-@\t\r", text[0]) != nullptr)
        field += '\'';
    for (char c : text)
    {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + "\"";
}

std::string CsvHeader(const std::string& column)
{
    return column.find_first_of(",\"\r\n") == std::string::npos ? column : CsvField(column);
}
