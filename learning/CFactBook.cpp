// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/CFactBook.h"

#include "learning/CalendarDay.h"

static constexpr int FACTS_PER_OPERATION = CFactBook::MAX_NUMBER * CFactBook::MAX_NUMBER;

CFactBook::CFactBook() : traces(2 * FACTS_PER_OPERATION), lastSeen(2 * FACTS_PER_OPERATION, 0)
{
}

int CFactBook::Index(bool divide, int a, int b)
{
    return (divide ? FACTS_PER_OPERATION : 0) + (a - 1) * MAX_NUMBER + (b - 1);
}

void CFactBook::Clear()
{
    for (FactTrace& trace : traces)
        trace = FactTrace{};
    for (std::uint32_t& seen : lastSeen)
        seen = 0;
    now = 0;
}

void CFactBook::AddHistory(const std::vector<RecordedOutcome>& history)
{
    // The apples of one game share its start: one conversion per game.
    long long lastStart = 0;
    int day = 0;
    bool known = false;
    for (const RecordedOutcome& row : history)
    {
        if (!known || row.gameStarted != lastStart)
        {
            lastStart = row.gameStarted;
            day = CalendarDay(row.gameStarted);
            known = true;
        }
        Add(row.task, day);
    }
}

static bool InBook(int n)
{
    return n >= 1 && n <= CFactBook::MAX_NUMBER;
}

bool CFactBook::Add(const TaskOutcome& outcome, int day)
{
    int index = 0;
    if (outcome.op == 'x' && InBook(outcome.lhs) && InBook(outcome.rhs))
        index = Index(false, outcome.lhs, outcome.rhs);
    else if (outcome.op == ':' && InBook(outcome.rhs) && InBook(outcome.result) &&
             outcome.lhs == outcome.rhs * outcome.result)
        index = Index(true, outcome.rhs, outcome.result);
    else
        return false;
    traces[index].Add(outcome, day);
    lastSeen[index] = ++now;
    return true;
}

const FactTrace& CFactBook::Trace(bool divide, int a, int b) const
{
    return traces[Index(divide, a, b)];
}

FactState CFactBook::State(bool divide, int a, int b) const
{
    return traces[Index(divide, a, b)].State(today);
}

std::uint32_t CFactBook::LastSeen(bool divide, int a, int b) const
{
    return lastSeen[Index(divide, a, b)];
}
