// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "learning/FactMemory.h"
#include "scores/RecordedOutcome.h"
#include "scores/TaskOutcome.h"

// One child's memory of every fact the game can show (multiplication and
// division with both numbers from 1 to MAX_NUMBER): each fact's memory by
// the model and when an apple last carried it, judged on one calendar day
// (today). The practice mode fills it from the child's history when a game
// starts and adds each apple's outcome as it happens. Its table is made
// once, in the constructor; nothing after that touches the heap.
class CFactBook
{
public:
    static constexpr int MAX_NUMBER = 99;

    CFactBook();

    // Forgets everything (today stays).
    void Clear();
    // The calendar day (see CalendarDay) the states are judged on.
    void SetToday(int day) { today = day; }
    int Today() const { return today; }
    // Adds a history, oldest first, each apple for the day its game started;
    // games that started after until (Unix seconds) are left out. The
    // child's recall scale is fitted to it (see RecallScale).
    void AddHistory(const std::vector<RecordedOutcome>& history, long long until = LLONG_MAX);
    // How long this child's memories last against the model's average.
    const RecallScale& Scale() const { return scale; }
    void SetScale(const RecallScale& value) { scale = value; }
    // Adds one apple's outcome from the game game (see FactMemory::Add) of
    // the calendar day day; false (and nothing changes) for a task the game
    // cannot show, such as 57 : 7 or 0 x 3.
    bool Add(const TaskOutcome& outcome, int day, long long game = FactMemory::LIVE_GAME, bool practice = true);

    // A multiplication a x b, or the division (a * b) : a when divide is set
    // (divisor a, result b); both numbers from 1 to MAX_NUMBER.
    const FactMemory& Memory(bool divide, int a, int b) const;
    // The state on today, for this child's scale.
    FactState State(bool divide, int a, int b) const;
    // How many outcomes had been added when the fact was last met (0: never).
    std::uint32_t LastSeen(bool divide, int a, int b) const;
    // How many outcomes have been added since Clear.
    std::uint32_t Now() const { return now; }

private:
    static int Index(bool divide, int a, int b);
    bool AddOne(const TaskOutcome& outcome, int day, long long game, bool practice, std::vector<RecallTest>* reviews);

    std::vector<FactMemory> memories;
    std::vector<std::uint32_t> lastSeen;
    // The reviews of the latest AddHistory, kept so that a new one needs no
    // heap while it fits no more than the last.
    std::vector<RecallTest> tests;
    std::uint32_t now = 0;
    int today = 0;
    RecallScale scale;
};
