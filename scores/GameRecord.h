// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "scores/TaskOutcome.h"

// What the learning record keeps of one game: who played, when, how it
// ended, the answers that matched no apple, and every apple that left the
// game. The game fills it while playing and hands it to the score database
// once, when the game ends.
struct GameRecord
{
    std::string name;      // as typed; sanitised when stored
    long long started = 0; // calendar time, Unix seconds
    long long ended = 0;
    int score = 0;
    int wrongAnswers = 0;
    std::string ending; // "gameover", "f2", "escape" or "quit"
    bool practice = false; // played in practice mode (ombrelux --ueben)
    std::vector<TaskOutcome> outcomes;
};
