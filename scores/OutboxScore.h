// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// One row of this machine's scores table on its way to the class server:
// its local row number, name and points, and the key of the game it came
// with (empty when the file has none for it).
struct OutboxScore
{
    long long localScore = 0;
    std::string name;
    int score = 0;
    std::string gameKey;
};
