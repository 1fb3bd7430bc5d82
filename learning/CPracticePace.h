// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "learning/CPracticeRound.h"

// The practice mode's pace: the seconds between two new apples, so that the
// child strikes about BAND_LOW_PERCENT to BAND_HIGH_PERCENT of its latest
// apples. While the child strikes more, it speeds up by the normal game's
// steps (STEP less, down to its FASTEST), one every PERIOD seconds of play,
// three times as often as the normal game, so that a child who knows much
// reaches its band within a game; in the band it holds; below it, each
// missed apple after at least SLOW_EVERY apples since the last change makes
// it STEP slower, never slower than the pace a game starts with.
class CPracticePace
{
public:
    static constexpr double STEP = 0.5;
    static constexpr double PERIOD = 30.0;
    // The normal game goes no faster than this: one step from 1 second.
    static constexpr double FASTEST = 0.5;
    static constexpr int SLOW_EVERY = 5;

    // A new game at the starting pace.
    void Begin(double startInterval);
    // Seconds of play passed; round tells how the child does.
    void Pass(double seconds, const CPracticeRound& round);
    // An apple left the game (round already counts it).
    void Left(bool struck, const CPracticeRound& round);

    double Interval() const { return interval; }

private:
    double start = 3.5;
    double interval = 3.5;
    double timer = 0.0;
    int applesSinceChange = 0;
};
