// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/MemoryModel.h"

#include <algorithm>
#include <cmath>

const double MEMORY_PARAMETERS[MEMORY_PARAMETER_COUNT] = {
    0.212,  1.2931, 2.3065, 8.2956, // w0-w3: first stability for again, hard, good, easy
    6.4133, 0.8334,                 // w4, w5: first difficulty
    3.0194, 0.001,                  // w6: difficulty step, w7: its pull back to the easiest
    1.8722, 0.1666, 0.796,          // w8-w10: growth after a recall
    1.4835, 0.0614, 0.2629, 1.6483, // w11-w14: stability after a lapse
    0.6014, 1.8729,                 // w15: hard penalty, w16: easy bonus
    0.5425, 0.0912, 0.0658,         // w17-w19: the same day
    0.1542,                         // w20: the decay of the forgetting curve
};

namespace
{

const double* const W = MEMORY_PARAMETERS;

double ClampDifficulty(double difficulty)
{
    return std::min(MAX_DIFFICULTY, std::max(MIN_DIFFICULTY, difficulty));
}

double ClampStability(double stability)
{
    return std::max(MIN_STABILITY, stability);
}

// The first difficulty of a grade, before it is clamped (the pull back of
// every later step aims at that of the easiest grade, 4).
double RawInitialDifficulty(int grade)
{
    return W[4] - std::exp(W[5] * (grade - 1)) + 1.0;
}

} // namespace

double ForgettingDecay()
{
    return W[20];
}

double ForgettingFactor()
{
    static const double factor = std::pow(0.9, -1.0 / ForgettingDecay()) - 1.0;
    return factor;
}

double RecallAfter(double days, double stability)
{
    if (stability <= 0.0)
        return 0.0;
    return std::pow(1.0 + ForgettingFactor() * std::max(0.0, days) / stability, -ForgettingDecay());
}

double InitialStability(FactGrade grade)
{
    return ClampStability(W[grade - 1]);
}

double InitialDifficulty(FactGrade grade)
{
    return ClampDifficulty(RawInitialDifficulty(grade));
}

double NextDifficulty(double difficulty, FactGrade grade)
{
    const double step = -W[6] * (grade - 3);
    // The step shrinks as the difficulty nears its top.
    const double stepped = difficulty + step * (10.0 - difficulty) / 9.0;
    return ClampDifficulty(W[7] * RawInitialDifficulty(4) + (1.0 - W[7]) * stepped);
}

double SameDayStability(double stability, FactGrade grade)
{
    double factor = std::exp(W[17] * (grade - 3 + W[18])) * std::pow(stability, -W[19]);
    // A recall on the same day never lowers the stability. (FSRS-6 lets a
    // hard recall on the same day lower it; here a hard recall is a right
    // answer of a child who is slow, and it must not count against the
    // fact.)
    if (grade >= GRADE_HARD)
        factor = std::max(factor, 1.0);
    return ClampStability(stability * factor);
}

double NextStability(double difficulty, double stability, double recall, FactGrade grade)
{
    if (grade == GRADE_AGAIN)
    {
        const double lapse = W[11] * std::pow(difficulty, -W[12]) * (std::pow(stability + 1.0, W[13]) - 1.0) *
                             std::exp((1.0 - recall) * W[14]);
        return ClampStability(std::min(lapse, stability / std::exp(W[17] * W[18])));
    }
    const double hardPenalty = grade == GRADE_HARD ? W[15] : 1.0;
    const double growth = std::exp(W[8]) * (11.0 - difficulty) * std::pow(stability, -W[9]) *
                          (std::exp((1.0 - recall) * W[10]) - 1.0) * hardPenalty;
    return ClampStability(stability * (1.0 + growth));
}
