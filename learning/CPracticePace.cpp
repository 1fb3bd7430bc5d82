// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/CPracticePace.h"

void CPracticePace::Begin(double startInterval)
{
    start = startInterval;
    interval = startInterval;
    timer = 0.0;
    applesSinceChange = 0;
}

void CPracticePace::Pass(double seconds, const CPracticeRound& round)
{
    timer += seconds;
    if (timer < PERIOD)
        return;
    timer = 0.0;
    // The normal game's step, taken only while the child strikes above the band.
    if (round.RecentSuccess() == CPracticeRound::SUCCESS_ABOVE && interval >= FASTEST + STEP)
    {
        interval -= STEP;
        applesSinceChange = 0;
    }
}

void CPracticePace::Left(bool struck, const CPracticeRound& round)
{
    ++applesSinceChange;
    if (struck || round.RecentSuccess() != CPracticeRound::SUCCESS_BELOW || applesSinceChange < SLOW_EVERY ||
        interval >= start)
        return;
    interval = interval + STEP > start ? start : interval + STEP;
    applesSinceChange = 0;
    // A new period of play starts at the slower pace.
    timer = 0.0;
}
