// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scores/GameRecord.h"

// One game of this machine's learning record as the class server takes it:
// its row number in the local games table and the record as stored (the
// name as the game stores it, only outcomes the game can have written).
struct OutboxGame
{
    long long localGame = 0;
    GameRecord record;
};
