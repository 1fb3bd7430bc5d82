// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/CFactBook.h"

#include "learning/CalendarDay.h"

// Keeps one table slot per ordered pair of numbers and operation, multiplications first, then
// divisions. Outcomes enter through AddOne, which both Add and AddHistory use; it finds the slot,
// updates its memory and stamps it from a running counter. AddHistory also collects reviews and
// fits the recall scale, which State then applies together with today.
static constexpr int FACTS_PER_OPERATION = CFactBook::MAX_NUMBER * CFactBook::MAX_NUMBER;

CFactBook::CFactBook() : memories(2 * FACTS_PER_OPERATION), lastSeen(2 * FACTS_PER_OPERATION, 0)
{
}

int CFactBook::Index(bool divide, int a, int b)
{
    // 7 x 8 gives 6 * 99 + 7 = 601, and 56 : 7 gives 9801 + 601 = 10402. Numbers outside 1 to
    // MAX_NUMBER would land in another slot or outside the table.
    return (divide ? FACTS_PER_OPERATION : 0) + (a - 1) * MAX_NUMBER + (b - 1);
}

void CFactBook::Clear()
{
    for (FactMemory& memory : memories)
        memory = FactMemory{};
    for (std::uint32_t& seen : lastSeen)
        seen = 0;
    now = 0;
    scale = RecallScale();
}

void CFactBook::AddHistory(const std::vector<RecordedOutcome>& history, long long until)
{
    // The apples of one game share its start: one conversion per game.
    long long lastStart = 0;
    int day = 0;
    bool known = false;
    tests.clear();
    for (const RecordedOutcome& row : history)
    {
        if (row.gameStarted > until)
            continue;
        if (!known || row.gameStarted != lastStart)
        {
            lastStart = row.gameStarted;
            day = CalendarDay(row.gameStarted);
            known = true;
        }
        AddOne(row.task, day, row.game, row.practice, &tests);
    }
    scale = FitRecallScale(tests);
}

static bool InBook(int n)
{
    return n >= 1 && n <= CFactBook::MAX_NUMBER;
}

bool CFactBook::Add(const TaskOutcome& outcome, int day, long long game, bool practice)
{
    // Without a review list the scale stays as last fitted or set.
    return AddOne(outcome, day, game, practice, nullptr);
}

bool CFactBook::AddOne(const TaskOutcome& outcome, int day, long long game, bool practice,
                       std::vector<RecallTest>* reviews)
{
    int index = 0;
    // 56 : 7 is filed under divisor 7 and result 8; the product check turns away 57 : 7 = 8.
    if (outcome.op == 'x' && InBook(outcome.lhs) && InBook(outcome.rhs))
        index = Index(false, outcome.lhs, outcome.rhs);
    else if (outcome.op == ':' && InBook(outcome.rhs) && InBook(outcome.result) &&
             outcome.lhs == outcome.rhs * outcome.result)
        index = Index(true, outcome.rhs, outcome.result);
    else
        return false;
    memories[index].Add(outcome, day, game, practice, reviews);
    // Counting up first makes the earliest stamp 1, leaving 0 for never.
    lastSeen[index] = ++now;
    return true;
}

const FactMemory& CFactBook::Memory(bool divide, int a, int b) const
{
    return memories[Index(divide, a, b)];
}

FactState CFactBook::State(bool divide, int a, int b) const
{
    return memories[Index(divide, a, b)].State(today, scale);
}

std::uint32_t CFactBook::LastSeen(bool divide, int a, int b) const
{
    return lastSeen[Index(divide, a, b)];
}
