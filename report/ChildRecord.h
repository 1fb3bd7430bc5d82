// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "learning/FactMemory.h"
#include "learning/FactState.h"
#include "scores/RecordedOutcome.h"

// One fact as a child met it: the task as shown on the apples (7 x 8 is op
// 'x', lhs 7, rhs 8; 56 : 7 is op ':', lhs 56, rhs 7), every apple that
// carried it, oldest first, with its game, and what the report makes of
// them on the day it is made.
struct FactRecord
{
    char op = 'x';
    int lhs = 0;
    int rhs = 0;
    int result = 0;
    std::vector<TaskOutcome> history;
    // The game of each apple of history: when it started (Unix seconds),
    // its key and whether it was played in practice mode; the same order,
    // so the history up to a moment is a prefix of it.
    FactGames games;
    FactState state = FACT_UNSEEN;
    // The model's predicted chance of recall on the day the report is made.
    double recall = 0.0;
    // For a due fact, the calendar days since it became due (0 on the day).
    int daysPastDue = 0;
    int answered = 0;
    int missed = 0;
    // Answered and missed among the latest RECENT_OUTCOMES apples.
    int recentAnswered = 0;
    int recentMissed = 0;

    // True for the facts of the two grids: both factors, or divisor and
    // quotient, from 1 to 10.
    bool InTables() const;
};

// The tasks of one local calendar day.
struct DayRecord
{
    int year = 0;
    int month = 0;
    int day = 0;
    int tasks = 0;
    int answered = 0;
};

using FactKey = std::tuple<char, int, int>;

// Whether a fact in this state is one the child should practise now: one
// to practise, or a sure one whose review is due. The class's heat maps and
// hardest facts count these children, and the worksheets put these facts
// first.
inline bool NeedsPractice(FactState state)
{
    return state == FACT_PRACTICE || state == FACT_DUE;
}

// Everything the report shows of one child, gathered from the record.
struct ChildRecord
{
    std::string name;
    std::map<FactKey, FactRecord> facts;
    std::vector<DayRecord> days; // oldest first, only days with play
    int games = 0;
    int practiceGames = 0; // of games, those played in practice mode
    // How long this child's memories last against the model's average (see
    // learning/RecallScale.h), fitted to every fact of its record.
    RecallScale recallScale;
    int tasks = 0;
    int answered = 0;
    std::vector<int> bestScores;
    // Games that carry a later date than the moment the page is judged at
    // (a machine whose clock ran ahead, or a record copied from the future):
    // left out of everything above, only counted, with the latest start.
    int laterGames = 0;
    long long latestLater = 0;

    // The fact of a grid cell, or nullptr when no apple carried it.
    const FactRecord* Find(char op, int lhs, int rhs) const;
    FactState StateOf(char op, int lhs, int rhs) const;

    // Up to count facts that need practice most, weakest first: facts in
    // state practice, then learning, then due; then more misses lately, the
    // smaller share answered lately, the slower latest answer (due facts:
    // the longest overdue first). Mastered and unseen facts never appear.
    // inTables chooses the facts of the grids or the ones beyond them.
    std::vector<const FactRecord*> Weakest(bool inTables, std::size_t count) const;
};

// Gathers rows ordered by name (as the record reader gives them) into one
// record per child, in the same order, and judges every fact at the
// calendar time now (Unix seconds). Days are local calendar days of the
// games' starts. A game that started after now is not judged: it is counted
// in its child's laterGames (a child with only such games has no game).
std::vector<ChildRecord> GroupByChild(const std::vector<RecordedOutcome>& rows, long long now);
