// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "learning/CFactBook.h"
#include "learning/CPracticeRandom.h"
#include "learning/CPracticeRound.h"
#include "learning/PracticeTask.h"

// The practice mode's choice of the next task (the README's "Üben" section
// gives the reasons for every number). The pool is every fact of the
// operation with both numbers (factors, or divisor and result) from 1 to
// range. In this order:
//   1. A fact missed in this game comes back on one of the next
//      REPEAT_WITHIN new apples (as the third after the miss, earlier when
//      several wait).
//   2. Otherwise a fact of the working set, WORKING_SHARE_PERCENT of the
//      time, or a mastered fact for review; the working set alone while the
//      pool has no mastered fact, the mastered facts alone once nothing else
//      is left. Review favours facts not met for long: a fact's weight is
//      the number of outcomes since it was last met, plus one.
//   3. The working set is every fact of the pool in state practice (weight
//      PRACTICE_WEIGHT) or learning (LEARNING_WEIGHT), and, while fewer than
//      WORKING_SET_SIZE of those are left, facts never met yet (NEW_WEIGHT),
//      in the order of IntroductionRank, each with its reverse (7 x 3 with
//      3 x 7, 21 : 7 with 21 : 3), as long as the set stays within
//      WORKING_SET_SIZE.
//   A fact on an apple that is still falling is not drawn in 2 and 3 (one
//   answer would strike both apples and count as two quick recalls), unless
//   every fact that could be drawn is falling.
// Reads book and round, draws from random and changes nothing else.
PracticeTask ChoosePracticeTask(const CFactBook& book, const CPracticeRound& round, int range, bool multiply,
                                CPracticeRandom& random);

// The place of a number in the order new facts come in: 1, 2, 5, 10, then
// 3, 9, 4, then 6, 7, 8, then 11, 12, ... up to 99. A fact comes in with the
// harder of its two numbers, and among those by the easier: first the facts
// of 1, 2, 5 and 10 among themselves (1 x 1, 1 x 2, 2 x 2, 1 x 5, ...),
// then 3 with those and itself, then 9, and so on.
int IntroductionRank(int number);
// The number at a place of that order.
int NumberAtRank(int rank);

constexpr int WORKING_SHARE_PERCENT = 70;
constexpr int WORKING_SET_SIZE = 8;
constexpr int PRACTICE_WEIGHT = 2;
constexpr int LEARNING_WEIGHT = 1;
constexpr int NEW_WEIGHT = 2;
