// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Text from the score file or the system (SQLite's messages carry names out
// of the file) may hold anything; printed raw, escape sequences could
// retitle or clear the terminal of whoever reads them. This returns the
// text with every control character (bytes below 0x20, 0x7f and the C1
// controls U+0080 to U+009F) and every byte that is not part of valid UTF-8
// replaced by U+FFFD; valid UTF-8 such as umlauts stays as it is.
std::string PlainTerminalText(const std::string& text);
