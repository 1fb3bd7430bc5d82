// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "scores/TaskOutcome.h"

// How well a child knows one fact (7 x 8, or 56 : 7), judged from every apple
// that carried it, oldest first. The report colours each cell of its grids
// by this, and its legend states the same rules in words; the practice mode
// of the game chooses its tasks by the same states.
enum FactState
{
    FACT_UNSEEN = 0,   // never came on an apple
    FACT_PRACTICE = 1, // missed the last time, or missed more often than answered lately
    FACT_LEARNING = 2, // answered, but not yet reliably or not yet quickly
    FACT_MASTERED = 3  // answered quickly the last few times it came
};

// An answer counts as quick within this many seconds of play. An apple falls
// 20 pixels a second from 60 pixels above the screen and reaches a horse after
// about 22 seconds; within 10 seconds it has not gone half its way, still in
// the upper quarter of the screen. That leaves a child who knows the fact
// time to spot the apple among others and type two or three digits, while a
// child who still has to count up the table usually needs longer.
constexpr float QUICK_SECONDS = 10.0f;
// Mastered: the last this many apples of the fact were all answered quickly.
constexpr int MASTERED_RUN = 3;
// Practice looks at this many of the latest apples when it weighs misses
// against answers, so that old mistakes fade once a fact is answered again.
constexpr int RECENT_OUTCOMES = 10;

// The rules, in this order:
//   unseen    no apple carried the fact;
//   practice  the latest apple was missed (it reached a horse or fell out),
//             or among the latest RECENT_OUTCOMES apples more were missed
//             than answered;
//   mastered  the latest MASTERED_RUN apples were all answered, each within
//             QUICK_SECONDS;
//   learning  everything else (answered, but too few times in a row or too
//             slowly).
// Only kind and seconds of each outcome are looked at, and only of the
// latest RECENT_OUTCOMES apples: FactTrace keeps exactly those and applies
// the rules, and this function folds a whole history into one.
FactState ComputeFactState(const std::vector<TaskOutcome>& history);

// The German word for a state as the page shows it, and the attribute value
// ("unseen", "practice", "learning", "mastered").
const char* FactStateLabel(FactState state);
const char* FactStateKey(FactState state);
