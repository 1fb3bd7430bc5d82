// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "learning/CFactBook.h"
#include "learning/CPracticeRandom.h"
#include "learning/CPracticeRound.h"
#include "learning/PracticeTask.h"

// The practice mode's choice of the next task (doc/ueben.md
// gives the reasons for every number). The pool is every fact of the
// operation with both numbers (factors, or divisor and result) from 1 to
// range, judged on the book's day. No fact whose result is on an apple still
// falling is ever chosen: one answer strikes every apple with its result,
// and must stay evidence for one fact. In this order:
//   1. A fact missed in this game comes back on one of the next
//      REPEAT_WITHIN new apples (as the third after the miss, earlier when
//      several wait), once its result is free.
//   2. Otherwise a known fact (fluent: its latest answer quick) for review,
//      KnownSharePercent of the time, or a fact of the working set; the
//      working set alone while no known fact can come, the known facts
//      alone once nothing else is left. While the child strikes at least
//      the band, only a due known fact comes for review; below it, any
//      (easy successes). A known fact met within the last REVIEW_GAP
//      apples does not come.
//   3. Review takes the due facts first, the most overdue first (a mastered
//      fact after its review interval or a single miss, a fluent one not
//      yet mastered on any day after its latest answer), then the ones met
//      least recently.
//   4. The working set is every fact of the pool that is not known, in
//      state practice (weight PRACTICE_WEIGHT) or learning
//      (LEARNING_WEIGHT), and, while fewer than WorkingSetSize of those are
//      left, facts never met yet (NEW_WEIGHT), each with its reverse (7 x 3
//      with 3 x 7, 21 : 7 with 21 : 3), as long as the set stays within that
//      size. New facts come in this order: the easy numbers 1, 2, 5 and 10
//      among themselves, then the rest of their tables up to 10, then all
//      other facts; within each, by the harder number in the order of
//      IntroductionRank, then by the easier. A new fact answered quickly on
//      its first apple is known at once and makes room for the next, so a
//      child who knows the easy tables reaches 6, 7 and 8 soon.
// Reads book and round, draws from random and changes nothing else. Returns
// false, with task unchanged, when every fact that could come shares its
// result with a falling apple: no apple now.
bool ChoosePracticeTask(const CFactBook& book, const CPracticeRound& round, int range, bool multiply,
                        CPracticeRandom& random, PracticeTask& task);

// The place of a number in the order of difficulty: 1, 2, 5, 10, then 3, 9,
// 4, then 6, 7, 8, then 11, 12, ... up to 99.
int IntroductionRank(int number);
// The number at a place of that order.
int NumberAtRank(int rank);

// The share of known facts among the apples, by how the child does lately:
// nine known to one new or weak while it strikes fewer than the band (the
// ratio of incremental rehearsal), half otherwise (the least share of known
// items drill with a ratio worked well with).
int KnownSharePercent(CPracticeRound::Success success);
// Facts being learnt at once: WORKING_SET_SIZE, WORKING_SET_ABOVE while the
// child strikes more than the band.
int WorkingSetSize(CPracticeRound::Success success);

constexpr int KNOWN_SHARE_BELOW_PERCENT = 90;
constexpr int KNOWN_SHARE_PERCENT = 50;
constexpr int WORKING_SET_SIZE = 8;
constexpr int WORKING_SET_ABOVE = 12;
constexpr int REVIEW_GAP = 6;
constexpr int PRACTICE_WEIGHT = 2;
constexpr int LEARNING_WEIGHT = 1;
constexpr int NEW_WEIGHT = 2;
