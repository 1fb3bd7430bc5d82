// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/CPracticePace.h"

#include <algorithm>
#include <cmath>

void CPracticePace::Begin(double startInterval, double childSeconds)
{
    start = startInterval;
    const double childPace = std::ceil(std::max(0.0, childSeconds) / STEP) * STEP;
    interval = std::max(startInterval, std::min(SLOWEST, childPace));
    timer = 0.0;
    applesSinceChange = 0;
}

double CPracticePace::NormalInterval(double playTime) const
{
    const double steps = std::floor(std::max(0.0, playTime) / RAMP_PERIOD);
    return std::max(FASTEST, start - STEP * steps);
}

void CPracticePace::Pass(double seconds, double playTime, const CPracticeRound& round)
{
    timer += seconds;
    if (timer < PERIOD)
        return;
    timer = 0.0;
    // The normal game's step, taken only while the child strikes above the
    // band, and never ahead of the normal game.
    if (round.RecentSuccess() == CPracticeRound::SUCCESS_ABOVE &&
        interval - STEP >= std::max(FASTEST, NormalInterval(playTime)))
    {
        interval -= STEP;
        applesSinceChange = 0;
    }
}

void CPracticePace::Left(bool struck, const CPracticeRound& round)
{
    ++applesSinceChange;
    if (struck || round.RecentSuccess() != CPracticeRound::SUCCESS_BELOW || applesSinceChange < SLOW_EVERY ||
        interval >= SLOWEST)
        return;
    interval = std::min(SLOWEST, interval + STEP);
    applesSinceChange = 0;
    // A new period of play starts at the slower pace.
    timer = 0.0;
}
