// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The name as it may be stored: only ASCII letters, digits and blanks remain,
// every other byte (punctuation, control characters, every byte of a
// character outside ASCII) is dropped; "noname" when nothing is left.
std::string SanitizeName(const std::string& name);
