// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// One row of this machine's scores table that the class server has not
// confirmed yet, with its local row number as the key.
struct OutboxScore
{
    long long localScore = 0;
    std::string name;
    int score = 0;
};
