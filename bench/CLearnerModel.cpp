// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/CLearnerModel.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double DAY = 86400.0;

// Exposure model.
constexpr double START_CHANCE = 0.05;
constexpr double GROWTH = 0.2;
constexpr double FADE = 0.005;

// Forgetting models, shaped after the spaced-repetition memory models fitted
// to large sets of reviews: the stability (days until recall falls to 0.9)
// after the first study or a lapse; a recall at retrievability R multiplies
// it by 1 + GAIN (e^(1 - R) - 1) S^-SATURATION (a hard recall, after much
// was forgotten, helps most; a recall of a fresh memory little) and adds
// STEP; a lapse keeps LAPSE_KEEPS of it.
constexpr double FIRST_STABILITY = 0.4;
constexpr double GAIN = 9.0;
constexpr double SATURATION = 0.2;
constexpr double STEP = 0.02;
constexpr double LAPSE_KEEPS = 0.5;
// Facts the easy-tables child knows: stable for two months, last used a
// day before the first game.
constexpr double KNOWN_STABILITY = 60.0;

} // namespace

const char* CLearnerModel::Name(Model model)
{
    switch (model)
    {
    case MODEL_EXPOSURE:
        return "exposure";
    case MODEL_FORGETTING:
        return "forgetting";
    case MODEL_KNOWS_EASY:
        return "knows 60 %";
    case MODEL_CONFUSES:
        return "confuses";
    case MODEL_SLOW_CORRECT:
        return "slow, right";
    default:
        return "guesses";
    }
}

CLearnerModel::CLearnerModel(Model kind, std::uint64_t seed, double startSeconds)
    : model(kind), random(seed), facts(100)
{
    if (model != MODEL_KNOWS_EASY)
        return;
    for (int a = 1; a <= 10; ++a)
        for (int b = 1; b <= 10; ++b)
        {
            const bool easy = a == 1 || a == 2 || a == 10 || b == 1 || b == 2 || b == 10 || a == b;
            if (!easy)
                continue;
            Fact& fact = facts[Index(a, b)];
            fact.stability = KNOWN_STABILITY;
            fact.learntAt = startSeconds - DAY;
        }
}

double CLearnerModel::Uniform()
{
    return static_cast<double>(random.Below(1000000)) / 1000000.0;
}

double CLearnerModel::Retrievability(const Fact& fact, double now) const
{
    if (fact.stability <= 0.0)
        return 0.0;
    const double days = std::max(0.0, now - fact.learntAt) / DAY;
    return 1.0 / (1.0 + days / (9.0 * fact.stability));
}

double CLearnerModel::Chance(const Fact& fact, long apples) const
{
    if (fact.meetings == 0)
        return fact.chance;
    return fact.chance * std::pow(1.0 - FADE / (1.0 + fact.meetings), static_cast<double>(apples - fact.lastApple));
}

double CLearnerModel::Recall(int a, int b, double now, long apples) const
{
    if (model == MODEL_SLOW_CORRECT || model == MODEL_GUESSER)
        return model == MODEL_SLOW_CORRECT ? 1.0 : 0.0;
    const Fact& fact = facts[Index(a, b)];
    return model == MODEL_EXPOSURE ? Chance(fact, apples) : Retrievability(fact, now);
}

void CLearnerModel::Exposed(Fact& fact, long apples)
{
    fact.chance = Chance(fact, apples);
    fact.chance += GROWTH * (1.0 - fact.chance);
    fact.lastApple = apples;
    ++fact.meetings;
}

void CLearnerModel::Retrieved(int a, int b, double now, long apples)
{
    Fact& fact = facts[Index(a, b)];
    if (model == MODEL_EXPOSURE)
    {
        Exposed(fact, apples);
        return;
    }
    const double r = Retrievability(fact, now);
    fact.stability =
        fact.stability * (1.0 + GAIN * (std::exp(1.0 - r) - 1.0) * std::pow(fact.stability, -SATURATION)) + STEP;
    fact.learntAt = now;
}

void CLearnerModel::Learnt(int a, int b, double now, long apples, double keeps)
{
    Fact& fact = facts[Index(a, b)];
    if (model == MODEL_EXPOSURE)
    {
        Exposed(fact, apples);
        return;
    }
    fact.stability = std::max(FIRST_STABILITY, fact.stability * keeps);
    fact.learntAt = now;
}

void CLearnerModel::Studied(int a, int b, double now, long apples)
{
    // Not recalled, then worked out: learnt anew, at what the lapse left.
    Learnt(a, b, now, apples, LAPSE_KEEPS);
}

void CLearnerModel::Shown(int a, int b, double now, long apples)
{
    // Read on the screen: seen anew, nothing of it lost.
    Learnt(a, b, now, apples, 1.0);
}

void CLearnerModel::Confused(int a, int b, double now, long apples)
{
    Fact& fact = facts[Index(a, b)];
    if (model == MODEL_EXPOSURE)
    {
        fact.chance = Chance(fact, apples) * 0.5;
        fact.lastApple = apples;
        return;
    }
    // The wrong product was rehearsed instead: a lapse.
    fact.stability = fact.stability * LAPSE_KEEPS;
    fact.learntAt = now;
}

int CLearnerModel::Neighbour(int a, int b)
{
    switch (random.Below(4))
    {
    case 0:
        return a > 1 ? (a - 1) * b : (a + 1) * b;
    case 1:
        return (a + 1) * b;
    case 2:
        return b > 1 ? a * (b - 1) : a * (b + 1);
    default:
        return a * (b + 1);
    }
}
