// SPDX-License-Identifier: GPL-3.0-or-later
// The practice mode's pace: faster by the normal game's steps while the child
// strikes above the band, held in it, slower below it, and never slower than
// a game starts nor faster than the normal game goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "learning/CPracticePace.h"
#include "learning/CPracticeRandom.h"

namespace
{

constexpr float START = 3.5f;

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
    float expected;
};

float PaceAfter(const std::string& steps)
{
    CPracticeRound round;
    round.Begin();
    CPracticePace pace;
    pace.Begin(START);
    for (char step : steps)
    {
        if (step == 'p')
        {
            // A period of play in frames, as the game passes it.
            for (int frame = 0; frame < static_cast<int>(CPracticePace::PERIOD) * 4; ++frame)
                pace.Pass(0.25f, round);
            continue;
        }
        const bool struck = step == 's';
        // The round counts the apple before the pace hears of it, as in the game.
        round.Left(Apple(struck));
        pace.Left(struck, round);
    }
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
        {"above the band: one step each period", allStruck + "p", START - 0.5f},
        {"above the band for long: the normal game's fastest", allStruck + Times("p", 20), 0.5f},
        {"in the band: held", inBand + "pp", START},
        {"faster, then in the band: held there", allStruck + "pp" + inBand + "pp", START - 1.0f},
        {"too few apples to tell: held", "sssss" "p", START},
        {"below the band: a step back after some apples", allStruck + "ppp" + Times("m", 5), START - 1.0f},
        {"below the band for long: back to the start", allStruck + "ppp" + Times("m", 30), START},
        {"never slower than the start", Times("m", 40) + "pp", START},
        {"misses above the band change nothing", allStruck + "pp" + "m", START - 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, PaceAfter(c.steps)) << c.what;
}

// Whatever the child does, the pace stays between the fastest and the start.
TEST(PracticePace, NeverLeavesItsBounds)
{
    CPracticeRandom random(17);
    for (int run = 0; run < 200; ++run)
    {
        std::string steps;
        const int share = static_cast<int>(random.Below(101));
        for (int i = 0; i < 300; ++i)
            steps += random.Below(12) == 0 ? 'p' : (static_cast<int>(random.Below(100)) < share ? 's' : 'm');
        const float interval = PaceAfter(steps);
        ASSERT_GE(interval, CPracticePace::FASTEST) << steps;
        ASSERT_LE(interval, START) << steps;
    }
}

} // namespace
