// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "learning/CPracticeRandom.h"

// The memory of a simulated child for the 100 facts a x b of the tables 1 to
// 10, in one of six learner models (doc/benchmarks.md, "Does practice mode teach
// faster?" describes them with their numbers). The child learns from an
// apple only when it answers it or is shown its answer:
//   Retrieved  it recalled the fact (and answered it right);
//   Studied    it could not recall it and worked the answer out;
//   Shown      it read the solved task on the screen;
//   Confused   it recalled a neighbouring product instead.
// Recall gives the chance that the child recalls the fact at a moment, which
// is also how well it truly knows it. Times are seconds of the simulated
// calendar; apples counts the apples the child has seen fall so far.
class CLearnerModel
{
public:
    enum Model
    {
        // The exposure model of the first benchmark: each meeting it learns
        // from closes a fifth of the gap to certain recall, and recall fades
        // with every apple in between, less for facts met often.
        MODEL_EXPOSURE = 0,
        // Memory with power-law forgetting over calendar time: recall
        // (1 + t / (9 S))^-1 after t days, stability S growing with each
        // recall, more so the more was forgotten (spacing), and cut by a
        // lapse. The child needs no more time than the others.
        MODEL_FORGETTING = 1,
        // The same memory, knowing the tables of 1, 2 and 10 and the squares
        // well from the start (58 of the 100 facts).
        MODEL_KNOWS_EASY = 2,
        // The same memory in a child who often recalls or works out a
        // neighbouring product (7 x 8: 48, 49, 63, 64) instead.
        MODEL_CONFUSES = 3,
        // A child who knows every fact and answers every one right, but
        // takes 5 to 6 seconds for it: what practice mode must not hold back.
        MODEL_SLOW_CORRECT = 4,
        // A child who knows nothing and types random numbers quickly: what
        // must never be shown "sicher".
        MODEL_GUESSER = 5,
        MODEL_COUNT = 6
    };

    static const char* Name(Model model);

    CLearnerModel(Model model, std::uint64_t seed, double startSeconds);

    Model Kind() const { return model; }
    double Recall(int a, int b, double now, long apples) const;
    void Retrieved(int a, int b, double now, long apples);
    void Studied(int a, int b, double now, long apples);
    void Shown(int a, int b, double now, long apples);
    void Confused(int a, int b, double now, long apples);

    // A neighbouring product a child may give instead of a x b.
    int Neighbour(int a, int b);
    // A number from 0 to 1.
    double Uniform();

private:
    struct Fact
    {
        // Forgetting models: stability in days (0: never learnt) and the
        // moment of the latest learning.
        double stability = 0.0;
        double learntAt = 0.0;
        // Exposure model: the chance of recall as of the apple count
        // lastApple, and the meetings it learnt from so far.
        double chance = 0.05;
        int meetings = 0;
        long lastApple = 0;
    };

    static int Index(int a, int b) { return (a - 1) * 10 + (b - 1); }
    double Retrievability(const Fact& fact, double now) const;
    double Chance(const Fact& fact, long apples) const;
    void Exposed(Fact& fact, long apples);
    // A fact learnt anew from a study: a forgotten memory keeps keeps of
    // its stability, at least FIRST_STABILITY.
    void Learnt(int a, int b, double now, long apples, double keeps);

    Model model;
    CPracticeRandom random;
    std::vector<Fact> facts;
};
