// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A field for a spreadsheet: quoted, and a text that a spreadsheet would
// take for a formula starts with an apostrophe.
std::string CsvField(const std::string& text);

// A column name: as it is when it needs no quotes, so that a header stays
// the plain one it always was.
std::string CsvHeader(const std::string& column);
