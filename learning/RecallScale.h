// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// How long this child's memories last against those of the learners the
// model's parameters were fitted to. The published parameters describe an
// average learner; like the model's own optimiser, which fits them to each
// learner's reviews, the game fits one number to each child from its own
// record: a scale of every stability. A child whose facts fade three times
// as fast as the model's average gets 1/3, and its facts are judged (and
// practised) by that.
//
// The evidence is every answer to a fact the child has answered quickly
// before, on a later day than the fact's latest evidence: quick again
// (recalled) or slow (worked out again), against the chance of recall the
// model gave it then. Missed apples are left out here: an apple may reach a
// horse while the child answers another. A child who has never been quick
// gives no evidence and keeps the published average, 1.

// One review: days after the fact's latest evidence, the model's stability
// then, and whether the child recalled it quickly.
struct RecallTest
{
    float days;
    float stability;
    bool recalled;
};

// The scale that explains the tests best, with a prior that keeps it near
// 1 while there is little evidence (log scale normal, sigma
// RECALL_SCALE_PRIOR_SIGMA), from RECALL_SCALE_MIN to RECALL_SCALE_MAX.
double FitRecallScale(const std::vector<RecallTest>& tests);

constexpr double RECALL_SCALE_PRIOR_SIGMA = 1.0;
constexpr double RECALL_SCALE_MIN = 0.05;
constexpr double RECALL_SCALE_MAX = 4.0;
