// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The memory model behind every judgement of a fact: how likely the child
// is to recall it now, and how long that lasts. It is the Free Spaced
// Repetition Scheduler's model in its sixth version (FSRS-6) with its
// published default parameters, fitted by its authors to the review logs of
// about ten thousand learners (doc/lernstand.md names the source). Nothing
// here is fitted to this game's children or its simulations.
//
// A fact has a stability S, the days until the chance of recall falls to
// 90 %, and a difficulty D from 1 to 10. After t days the chance of recall
// is R = (1 + F t / S)^-DECAY, a power law with F chosen so that R is 0.9
// at t = S. Each apple that is evidence of the child's memory grades it:
// forgotten (AGAIN), recalled with effort (HARD) or recalled (GOOD). The
// first grade sets S and D; a grade on a later day makes S grow (more when
// more was forgotten, less for a hard fact, a large S and a hard recall) or
// fall (after a lapse), and moves D; a grade on the same day changes S
// little, as one afternoon's repetitions say little about next week.

// The grade an apple gives its fact.
enum FactGrade
{
    GRADE_AGAIN = 1, // missed: reached a horse or fell out
    GRADE_HARD = 2,  // answered, but not quickly
    GRADE_GOOD = 3   // answered quickly
};

constexpr int MEMORY_PARAMETER_COUNT = 21;
// w0 to w20 of FSRS-6, the defaults of its reference implementations.
extern const double MEMORY_PARAMETERS[MEMORY_PARAMETER_COUNT];

constexpr double MIN_STABILITY = 0.001;
constexpr double MIN_DIFFICULTY = 1.0;
constexpr double MAX_DIFFICULTY = 10.0;

// The forgetting curve R = (1 + F t / S)^-d: its decay d (w20) and its
// factor F, chosen so that R is 0.9 at t = S.
double ForgettingDecay();
double ForgettingFactor();

// The chance that a memory of stability S (days) is recalled days after
// its latest review.
double RecallAfter(double days, double stability);

// Stability and difficulty after the first grade of a fact.
double InitialStability(FactGrade grade);
double InitialDifficulty(FactGrade grade);
// Difficulty after one more grade.
double NextDifficulty(double difficulty, FactGrade grade);
// Stability after a grade on the same day as the one before; a recall,
// hard or not, never lowers it.
double SameDayStability(double stability, FactGrade grade);
// Stability after a grade on a later day, when the chance of recall had
// fallen to recall.
double NextStability(double difficulty, double stability, double recall, FactGrade grade);
