// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "scores/TaskOutcome.h"

// One outcome as the report reads it back from the learning record: whose
// game it was, when that game started (Unix seconds, UTC), whether it was
// played in practice mode, and the apple. The game's practice mode reads a
// child's history in the same form.
struct RecordedOutcome
{
    std::string name;
    long long gameStarted = 0;
    long long game = 0;
    bool practice = false;
    TaskOutcome task;
};
