// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// The name as it may be stored: only ASCII letters, digits and blanks remain,
// every other byte (punctuation, control characters, every byte of a
// character outside ASCII) is dropped; "noname" when nothing is left.
std::string SanitizeName(const std::string& name);

// The most bytes of a name the game stores: it takes at most 14 bytes of a
// typed name, and sanitising only makes a name shorter ("noname" fits).
constexpr std::size_t MAX_NAME_BYTES = 14;
