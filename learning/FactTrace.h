// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "learning/FactState.h"
#include "scores/TaskOutcome.h"

// What the rules of learning need to remember of one fact: the latest
// RECENT_OUTCOMES apples that carried it, each as two bits (missed, answered
// quickly), the run of quick answers at its end with the calendar day it
// began, and the review interval of a mastered fact. The game keeps one for
// every fact it can show, so that its practice mode can judge a fact in a
// few instructions and without a heap, and the report folds each child's
// whole history into one, so both judge by the same code.
struct FactTrace
{
    // Apples kept as evidence, at most RECENT_OUTCOMES.
    std::uint8_t count = 0;
    // Bit i stands for the i-th latest apple kept (bit 0 the latest).
    std::uint16_t missed = 0;
    std::uint16_t quick = 0;
    // Quick answers at the end of the evidence (at most 255 counted).
    std::uint8_t run = 0;
    // The review interval of a mastered fact: REVIEW_INTERVAL_DAYS[stage].
    std::uint8_t stage = 0;
    // Some apple carried the fact, evidence or not.
    bool seen = false;
    // The rules of mastery hold (the run is long enough and spans two days).
    bool mastered = false;
    // A mastered fact's latest apple was missed, once: it is due to be
    // checked, and the next answer decides.
    bool missedOnce = false;
    // The calendar day the run of quick answers began, and the day of the
    // latest evidence (see CalendarDay).
    std::int32_t runStartDay = 0;
    std::int32_t lastDay = 0;

    // One more apple of the fact, from a game of the calendar day day. An
    // answer shared with another fact only marks the fact as seen.
    void Add(const TaskOutcome& outcome, int day);
    // The state by the rules of ComputeFactState, on the calendar day today.
    FactState State(int today) const;
    // Known well enough to leave the practice mode's working set: its
    // latest answer was quick (a child who knows a fact shows it on its
    // first apple; whether it lasts, the two-day rule tells), or it is a
    // mastered fact missed once.
    bool Fluent() const;
    // For a fluent fact, how many days past the day it should come again it
    // is on today (0 on that day, negative before): a mastered fact after its
    // review interval, or from a single miss on; a fluent one not yet
    // mastered on any day after its latest answer (it needs a quick answer
    // on a later day). Facts that are not fluent give NOT_DUE.
    int DaysPastDue(int today) const;

    static constexpr int NOT_DUE = -1000000;

private:
    bool MissedLately() const;
};

// A whole history, oldest first, folded into one trace; started gives for
// each apple when its game started (an apple without one: 1 January 1970).
FactTrace FactTraceOf(const std::vector<TaskOutcome>& history, const std::vector<long long>& started);
