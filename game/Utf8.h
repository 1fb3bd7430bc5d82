// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Small helpers for the player's name, which arrives as UTF-8 text.

// Removes the last character: all bytes of a well-formed multi-byte sequence,
// otherwise a single byte. Nothing happens to an empty string.
void Utf8PopLastCharacter(std::string& text);

// The longest prefix of at most maxBytes bytes that does not end inside a
// multi-byte character.
std::string Utf8Prefix(const std::string& text, std::size_t maxBytes);
