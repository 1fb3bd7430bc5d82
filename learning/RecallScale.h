// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// How long this child's memories last against those of the learners the
// model's parameters were fitted to. The published parameters describe an
// average learner; like the model's own optimiser, which fits them to each
// learner's reviews, the game fits this child's memory to its own record:
// a fact the model's average would keep S days, the child keeps
// factor * S^power days. The factor says how fast the child forgets what
// is fresh (a third: three times as fast); the power how much each review
// makes a memory grow for this child (below 1: less than for the average,
// so that the gap widens as the memory grows).
//
// The evidence is every answer to a fact the child has answered quickly
// before, on a later day than the fact's latest evidence: quick again
// (recalled) or slow (worked out again), against the chance of recall the
// model gave it then. Missed apples are left out here: an apple may reach a
// horse while the child answers another. A child who has never been quick
// gives no evidence and keeps the published average, with the whole spread
// of the priors: nothing yet says how long its memories last.
//
// The fit also knows how sure it is. "sicher" is a promise about next
// week, made from reviews a day or two apart; it is made only where the
// memory lasts a week even at the low end of what the child's reviews
// allow (SureStability), while how likely a fact is recalled now, and when
// it is due, take the likeliest fit (Stability).

// One review: days after the fact's latest evidence, the model's stability
// then, and whether the child recalled it quickly.
struct RecallTest
{
    float days;
    float stability;
    bool recalled;
};

struct RecallScale
{
    // A child whose memories last factor times the model's average, at
    // every stability (the published average: 1).
    RecallScale(double factor = 1.0) : factor(factor) {}

    double factor;
    double power = 1.0;
    // The spread of the fit: the variances and covariance of the log of the
    // factor and of the power (0 for a scale not fitted).
    double factorVariance = 0.0;
    double powerVariance = 0.0;
    double covariance = 0.0;

    // The child's stability for the model's stability modelStability: the
    // likeliest, and the low end that the child's memory reaches with a
    // chance of 95 %.
    double Stability(double modelStability) const;
    double SureStability(double modelStability) const;
};

// The scale that explains the tests best, with priors that keep it near
// the average while there is little evidence (the log of the factor normal
// with sigma RECALL_SCALE_PRIOR_SIGMA, the power normal around 1 with sigma
// RECALL_POWER_PRIOR_SIGMA); the factor from RECALL_SCALE_MIN to
// RECALL_SCALE_MAX, the power from RECALL_POWER_MIN to RECALL_POWER_MAX.
RecallScale FitRecallScale(const std::vector<RecallTest>& tests);

constexpr double RECALL_SCALE_PRIOR_SIGMA = 1.0;
constexpr double RECALL_SCALE_MIN = 0.05;
constexpr double RECALL_SCALE_MAX = 4.0;
constexpr double RECALL_POWER_PRIOR_SIGMA = 0.5;
constexpr double RECALL_POWER_MIN = 0.25;
constexpr double RECALL_POWER_MAX = 2.0;
// The one-sided 95 % point of the normal distribution.
constexpr double SURE_Z = 1.645;
