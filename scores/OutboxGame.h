// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scores/GameRecord.h"

// One game of this machine's learning record that the class server has not
// confirmed yet: its row number in the local games table (the key the server
// knows it by, together with the machine) and the record as stored, the
// name already sanitised.
struct OutboxGame
{
    long long localGame = 0;
    GameRecord record;
};
