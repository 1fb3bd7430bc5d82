// SPDX-License-Identifier: GPL-3.0-or-later
// The practice mode's pace: faster by the normal game's steps while the child
// strikes above the band, but never ahead of the normal game at the same
// moment of play; held in the band; slower below it, down to the slowest
// pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "learning/CPracticePace.h"
#include "learning/CPracticeRandom.h"

namespace
{

constexpr double START = 3.5;

TaskOutcome Apple(bool struck)
{
    TaskOutcome outcome{3, 'x', 4, 12, 10, struck ? OUTCOME_ANSWERED : OUTCOME_HORSE, 2.0f};
    return outcome;
}

// Steps: "s" an apple struck, "m" one missed, "p" one period of play.
struct Case
{
    const char* what;
    std::string steps;
    double expected;
};

// The pace after the steps; played gets the seconds of play they took.
double PaceAfter(const std::string& steps, double* played = nullptr, double* fastestAhead = nullptr)
{
    CPracticeRound round;
    round.Begin();
    CPracticePace pace;
    pace.Begin(START);
    double playTime = 0.0;
    for (char step : steps)
    {
        if (step == 'p')
        {
            // A period of play in frames, as the game passes it.
            for (int frame = 0; frame < static_cast<int>(CPracticePace::PERIOD) * 4; ++frame)
            {
                playTime += 0.25;
                pace.Pass(0.25, playTime, round);
                if (fastestAhead != nullptr)
                    *fastestAhead = std::max(*fastestAhead, pace.NormalInterval(playTime) - pace.Interval());
            }
            continue;
        }
        const bool struck = step == 's';
        // The round counts the apple before the pace hears of it, as in the game.
        round.Left(Apple(struck));
        pace.Left(struck, round);
    }
    if (played != nullptr)
        *played = playTime;
    return pace.Interval();
}

std::string Times(const std::string& step, int n)
{
    std::string steps;
    for (int i = 0; i < n; ++i)
        steps += step;
    return steps;
}

TEST(PracticePace, FollowsTheChildWithinItsBounds)
{
    const std::string allStruck = Times("s", 20);
    const std::string inBand = Times("sssssm", 4); // 20 of 24, the latest 20: 17 struck
    const Case cases[] = {
        {"a new game", "", START},
        {"above the band in the first 90 s: held, as the normal game", allStruck + "pp", START},
        {"above the band at 90 s: the normal game's first step", allStruck + "ppp", START - 0.5},
        {"above the band for 3 minutes: as the normal game, no faster", allStruck + Times("p", 6), START - 1.0},
        {"above the band for long: the normal game's fastest", allStruck + Times("p", 20), 0.5},
        {"in the band: held", inBand + "pppp", START},
        {"faster, then in the band: held there", allStruck + Times("p", 6) + inBand + "pp", START - 1.0},
        {"too few apples to tell: held", "sssss" "pppp", START},
        {"below the band: a step back after some apples", allStruck + Times("p", 6) + Times("m", 5), START - 0.5},
        {"below the band: slower than the start", Times("m", 10), START + 0.5},
        {"below the band for long: the slowest", Times("m", 60) + "pp", CPracticePace::SLOWEST},
        {"misses above the band change nothing", allStruck + Times("p", 6) + "m", START - 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.expected, PaceAfter(c.steps)) << c.what;
}

// Whatever the child does, the pace stays between the fastest and the
// slowest, and is never ahead of the normal game at the same moment.
TEST(PracticePace, NeverLeavesItsBounds)
{
    CPracticeRandom random(17);
    for (int run = 0; run < 200; ++run)
    {
        std::string steps;
        const int share = static_cast<int>(random.Below(101));
        for (int i = 0; i < 300; ++i)
            steps += random.Below(12) == 0 ? 'p' : (static_cast<int>(random.Below(100)) < share ? 's' : 'm');
        double ahead = -100.0;
        const double interval = PaceAfter(steps, nullptr, &ahead);
        ASSERT_GE(interval, CPracticePace::FASTEST) << steps;
        ASSERT_LE(interval, CPracticePace::SLOWEST) << steps;
        ASSERT_LE(ahead, 0.0) << steps << ": faster than the normal game";
    }
}

} // namespace
