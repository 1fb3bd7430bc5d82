// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// SHA-256 of a text, as 64 lower-case hexadecimal digits: the class
// server's key of a game (PostgreSQL's sha256() of the same bytes gives the
// same digits) and the class service's secret. No library of the game
// offers it, so it is written out here after FIPS 180-4.
std::string Sha256Hex(const std::string& bytes);
