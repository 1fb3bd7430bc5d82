// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "scores/TaskOutcome.h"

// One outcome as the report reads it back from the learning record: whose
// game it was, when that game started (Unix seconds, UTC) and the apple.
struct RecordedOutcome
{
    std::string name;
    long long gameStarted = 0;
    long long game = 0;
    TaskOutcome task;
};
