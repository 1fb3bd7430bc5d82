// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/RecallScale.h"

#include <algorithm>
#include <cmath>

#include "learning/MemoryModel.h"

namespace
{

const double LOG_SCALE_MIN = std::log(RECALL_SCALE_MIN);
const double LOG_SCALE_MAX = std::log(RECALL_SCALE_MAX);

// The log of the posterior of a scale (the log of its factor u and its
// power b), up to a constant, with its slope and curvature in u and b.
struct Posterior
{
    double score = 0.0;
    double slopeU = 0.0;
    double slopeB = 0.0;
    double curveUU = 0.0;
    double curveUB = 0.0;
    double curveBB = 0.0;
};

Posterior PosteriorOf(const std::vector<RecallTest>& tests, double u, double b)
{
    const double sigmaU = RECALL_SCALE_PRIOR_SIGMA;
    const double sigmaB = RECALL_POWER_PRIOR_SIGMA;
    Posterior p;
    p.score = -0.5 * (u / sigmaU) * (u / sigmaU) - 0.5 * ((b - 1.0) / sigmaB) * ((b - 1.0) / sigmaB);
    p.slopeU = -u / (sigmaU * sigmaU);
    p.slopeB = -(b - 1.0) / (sigmaB * sigmaB);
    p.curveUU = -1.0 / (sigmaU * sigmaU);
    p.curveBB = -1.0 / (sigmaB * sigmaB);
    const double d = ForgettingDecay();
    for (const RecallTest& test : tests)
    {
        // The child's stability is e^x, x = u + b log(model's stability);
        // q = F t / e^x, log R = -d log(1 + q).
        const double l = std::log(std::max(static_cast<double>(test.stability), MIN_STABILITY));
        const double x = u + b * l;
        const double q = ForgettingFactor() * std::max(0.0, static_cast<double>(test.days)) * std::exp(-x);
        const double logRecall = -d * std::log1p(q);
        // d log R / dx and its own slope.
        const double a = d * q / (1.0 + q);
        const double aSlope = -d * q / ((1.0 + q) * (1.0 + q));
        double score = 0.0;
        double slope = 0.0;
        double curve = 0.0;
        if (test.recalled)
        {
            score = logRecall;
            slope = a;
            curve = aSlope;
        }
        else
        {
            // log(1 - R), with 1 - R taken without cancelling when R is
            // near 1.
            const double recall = std::exp(logRecall);
            const double rest = std::max(1e-12, -std::expm1(logRecall));
            score = std::log(rest);
            slope = -recall * a / rest;
            curve = -recall * (a * a + aSlope * rest) / (rest * rest);
        }
        p.score += score;
        p.slopeU += slope;
        p.slopeB += slope * l;
        p.curveUU += curve;
        p.curveUB += curve * l;
        p.curveBB += curve * l * l;
    }
    return p;
}

} // namespace

double RecallScale::Stability(double modelStability) const
{
    return factor * std::pow(std::max(modelStability, MIN_STABILITY), power);
}

double RecallScale::SureStability(double modelStability) const
{
    const double l = std::log(std::max(modelStability, MIN_STABILITY));
    const double variance = factorVariance + l * l * powerVariance + 2.0 * l * covariance;
    return Stability(modelStability) * std::exp(-SURE_Z * std::sqrt(std::max(0.0, variance)));
}

RecallScale FitRecallScale(const std::vector<RecallTest>& tests)
{
    // Without reviews the fit is the priors': the published average, and
    // all the spread they allow.
    RecallScale scale;
    // Every term is concave in (u, b), and so are the priors: one peak,
    // climbed by Newton's steps, halved while they do not climb, and kept
    // within the bounds.
    double u = 0.0;
    double b = 1.0;
    Posterior here = PosteriorOf(tests, u, b);
    for (int step = 0; step < 50; ++step)
    {
        const double det = here.curveUU * here.curveBB - here.curveUB * here.curveUB;
        if (!(det > 0.0))
            break;
        const double du = -(here.curveBB * here.slopeU - here.curveUB * here.slopeB) / det;
        const double db = -(here.curveUU * here.slopeB - here.curveUB * here.slopeU) / det;
        double length = 1.0;
        bool climbed = false;
        for (int halving = 0; halving < 30 && !climbed; ++halving, length *= 0.5)
        {
            const double nextU = std::min(LOG_SCALE_MAX, std::max(LOG_SCALE_MIN, u + length * du));
            const double nextB = std::min(RECALL_POWER_MAX, std::max(RECALL_POWER_MIN, b + length * db));
            const Posterior there = PosteriorOf(tests, nextU, nextB);
            if (there.score >= here.score)
            {
                climbed = true;
                const bool small = std::fabs(nextU - u) < 1e-6 && std::fabs(nextB - b) < 1e-6;
                u = nextU;
                b = nextB;
                here = there;
                if (small)
                    step = 50;
            }
        }
        if (!climbed)
            break;
    }
    scale.factor = std::exp(u);
    scale.power = b;
    // The spread: the inverse of the posterior's curvature at its peak.
    const double det = here.curveUU * here.curveBB - here.curveUB * here.curveUB;
    if (det > 0.0)
    {
        scale.factorVariance = -here.curveBB / det;
        scale.powerVariance = -here.curveUU / det;
        scale.covariance = here.curveUB / det;
    }
    return scale;
}
