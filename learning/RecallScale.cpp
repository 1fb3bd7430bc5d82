// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/RecallScale.h"

#include <algorithm>
#include <cmath>

#include "learning/MemoryModel.h"

namespace
{

// The log of the posterior of a scale, up to a constant.
double Score(const std::vector<RecallTest>& tests, double logScale)
{
    const double scale = std::exp(logScale);
    double score = -0.5 * (logScale / RECALL_SCALE_PRIOR_SIGMA) * (logScale / RECALL_SCALE_PRIOR_SIGMA);
    for (const RecallTest& test : tests)
    {
        double recall = RecallAfter(test.days, scale * test.stability);
        recall = std::min(1.0 - 1e-9, std::max(1e-9, recall));
        score += test.recalled ? std::log(recall) : std::log(1.0 - recall);
    }
    return score;
}

} // namespace

double FitRecallScale(const std::vector<RecallTest>& tests)
{
    if (tests.empty())
        return 1.0;
    // Every term is concave in the log of the scale, and so is the prior:
    // one peak, found by golden-section search to a hundredth.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double low = std::log(RECALL_SCALE_MIN);
    double high = std::log(RECALL_SCALE_MAX);
    double left = high - ratio * (high - low);
    double right = low + ratio * (high - low);
    double leftScore = Score(tests, left);
    double rightScore = Score(tests, right);
    while (high - low > 0.01)
    {
        if (leftScore < rightScore)
        {
            low = left;
            left = right;
            leftScore = rightScore;
            right = low + ratio * (high - low);
            rightScore = Score(tests, right);
        }
        else
        {
            high = right;
            right = left;
            rightScore = leftScore;
            left = high - ratio * (high - low);
            leftScore = Score(tests, left);
        }
    }
    return std::exp(0.5 * (low + high));
}
