// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/RecallScale.h"

#include <cmath>

#include "learning/MemoryModel.h"

double FitRecallScale(const std::vector<RecallTest>& tests)
{
    if (tests.empty())
        return 1.0;
    // A grid of scales, evenly spaced in log scale.
    constexpr int STEPS = 120;
    const double low = std::log(RECALL_SCALE_MIN);
    const double high = std::log(RECALL_SCALE_MAX);
    double best = 1.0;
    double bestScore = -1e300;
    for (int i = 0; i <= STEPS; ++i)
    {
        const double logScale = low + (high - low) * i / STEPS;
        const double scale = std::exp(logScale);
        double score = -0.5 * (logScale / RECALL_SCALE_PRIOR_SIGMA) * (logScale / RECALL_SCALE_PRIOR_SIGMA);
        for (const RecallTest& test : tests)
        {
            double recall = RecallAfter(test.days, scale * test.stability);
            recall = std::min(1.0 - 1e-6, std::max(1e-6, recall));
            score += test.recalled ? std::log(recall) : std::log(1.0 - recall);
        }
        if (score > bestScore)
        {
            bestScore = score;
            best = scale;
        }
    }
    return best;
}
