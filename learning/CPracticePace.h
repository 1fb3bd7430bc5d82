// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "learning/CPracticeRound.h"

// The practice mode's pace: the seconds between two new apples, so that the
// child strikes about BAND_LOW_PERCENT to BAND_HIGH_PERCENT of its latest
// apples. While the child strikes more, it speeds up by the normal game's
// step (STEP less), one every PERIOD seconds of play, three times as often as
// the normal game, but never faster than the normal game at the same moment
// of play (START less a STEP every RAMP_PERIOD seconds, down to FASTEST); in
// the band it holds; below it, each missed apple after at least SLOW_EVERY
// apples since the last change makes it STEP slower, down to SLOWEST, so
// that a child who needs five or six seconds for an answer gets an apple it
// can answer before the next one comes.
class CPracticePace
{
public:
    static constexpr double STEP = 0.5;
    static constexpr double PERIOD = 30.0;
    // The normal game's ramp: a step every RAMP_PERIOD seconds of play, from
    // the starting pace down to FASTEST.
    static constexpr double RAMP_PERIOD = 90.0;
    static constexpr double FASTEST = 0.5;
    // The slowest pace: one new apple every 6 seconds. An apple falls for
    // about 22 seconds before it reaches a horse, so a child who needs 6
    // seconds an answer has at most four on the screen and time for each.
    static constexpr double SLOWEST = 6.0;
    static constexpr int SLOW_EVERY = 5;

    // A new game. It starts at the normal game's pace (startInterval), or,
    // for a child whose answers take longer (childSeconds, the median of its
    // own answer times lately; 0 when unknown), at that time rounded up to
    // a STEP, down to SLOWEST: a slow child starts where it can keep up.
    void Begin(double startInterval, double childSeconds = 0.0);
    // Seconds of play passed, playTime seconds of play into the game; round
    // tells how the child does.
    void Pass(double seconds, double playTime, const CPracticeRound& round);
    // An apple left the game (round already counts it).
    void Left(bool struck, const CPracticeRound& round);

    double Interval() const { return interval; }
    // The normal game's interval playTime seconds into a game.
    double NormalInterval(double playTime) const;

private:
    double start = 3.5;
    double interval = 3.5;
    double timer = 0.0;
    int applesSinceChange = 0;
};
