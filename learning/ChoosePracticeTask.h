// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "learning/CFactBook.h"
#include "learning/CPracticeRandom.h"
#include "learning/CPracticeRound.h"
#include "learning/PracticeTask.h"

// The practice mode's choice of the next task (doc/ueben.md gives the
// reasons for every number). The pool is every fact of the operation with
// both numbers (factors, or divisor and result) from 1 to range, judged by
// the memory model on the book's day. No fact whose result is on an apple
// still falling is ever chosen: one answer strikes every apple with its
// result, and must stay evidence for one fact. In this order:
//   1. A fact missed in this game comes back on one of the next
//      REPEAT_WITHIN new apples (as the third after the miss, earlier when
//      several wait), once its result is free.
//   2. Otherwise review, KnownSharePercent of the time, or a fact of the
//      working set; the working set alone while nothing can be reviewed,
//      review alone once nothing else is left. Review takes the due facts
//      (met before, the predicted chance of recall now below TARGET_RECALL)
//      with the lowest chance of recall first, taken at the low end of what
//      the child's reviews allow (FactMemory::SureRecall), as "sicher" is.
//      While the child strikes at least the band, only due facts come for
//      review; below it, also known
//      facts that are not due, the ones met least recently first (easy
//      successes). A fact met within the last REVIEW_GAP apples does not
//      come for review.
//   3. The working set is every fact of the pool that the model does not
//      expect the child to recall tomorrow without more practice today: the
//      ones missed last (weight PRACTICE_WEIGHT) and the others (weight
//      LEARNING_WEIGHT); and, while fewer than WorkingSetSize of those are
//      left and fewer than REVIEW_ROOM facts are due, facts never met yet
//      (NEW_WEIGHT), each with its reverse (7 x 3 with 3 x 7, 21 : 7 with
//      21 : 3), as long as the set stays within that size. New facts come
//      in this order: the easy numbers 1, 2, 5 and 10 among themselves,
//      then the rest of their tables up to 10, then all other facts; within
//      each, by the harder number in the order of IntroductionRank, then by
//      the easier. A new fact the child answers on its first apple, quickly
//      or slowly, lasts until tomorrow and makes room for the next, so a
//      child who knows the easy tables reaches 6, 7 and 8 soon, and a child
//      who is slow but right moves on as well.
// Reads book and round, draws from random and changes nothing else. Returns
// false, with task unchanged, when every fact that could come shares its
// result with a falling apple: no apple now.
bool ChoosePracticeTask(const CFactBook& book, const CPracticeRound& round, int range, bool multiply,
                        CPracticeRandom& random, PracticeTask& task);

// What practice makes of a fact of the pool on the book's day.
enum PracticeRole
{
    ROLE_NEW,     // never met
    ROLE_WORKING, // being learnt: missed last, or the model does not expect it to last until tomorrow
    ROLE_DUE,     // answered before, its chance of recall now below TARGET_RECALL
    ROLE_KNOWN    // lasts until tomorrow: no apple needed today
};
PracticeRole PracticeRoleOf(const FactMemory& memory, int today, const RecallScale& scale = RecallScale());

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
// New facts wait while this many facts or more are due for review.
constexpr int REVIEW_ROOM = 8;
constexpr int PRACTICE_WEIGHT = 2;
constexpr int LEARNING_WEIGHT = 1;
constexpr int NEW_WEIGHT = 2;
