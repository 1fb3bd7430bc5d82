// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// One line of the highscore panel: the stored name (at most 19 bytes of it)
// and the score formatted as ":   %07d".
struct HighscoreRow
{
    std::string name;
    std::string points;
};
