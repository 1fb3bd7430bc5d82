// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/CPracticeRound.h"

// Follows the apples of one game from Drawn, which lists a fact as falling, to Left, which takes
// it off and records the result. Misses go to a waiting list until the same fact is drawn again or
// is long overdue. The latest results sit in a ring from which RecentSuccess judges the child.
// Begin empties all of this, clearing the result counts through the falling list before that list
// is reset.
void CPracticeRound::Begin()
{
    apples = 0;
    waitingCount = 0;
    for (int i = 0; i < fallingCount; ++i)
        fallingResults[falling[i].result] = 0;
    fallingCount = 0;
    recentCount = 0;
    recentNext = 0;
}

void CPracticeRound::Left(const TaskOutcome& outcome)
{
    // Facts are compared as in the fact book: 56 : 7 = 8 becomes a = 7, b = 8.
    const bool divide = outcome.op == ':';
    const int a = divide ? outcome.rhs : outcome.lhs;
    const int b = divide ? outcome.result : outcome.rhs;
    for (int i = 0; i < fallingCount; ++i)
    {
        if (falling[i].divide == divide && falling[i].a == a && falling[i].b == b)
        {
            if (fallingResults[falling[i].result] > 0)
                --fallingResults[falling[i].result];
            // The last entry fills the gap, as order does not matter here. If a fact falls twice,
            // one entry goes per apple.
            falling[i] = falling[--fallingCount];
            break;
        }
    }
    recent[recentNext] = outcome.kind == OUTCOME_ANSWERED;
    // Once the ring is full, the next result overwrites the oldest.
    recentNext = (recentNext + 1) % SUCCESS_WINDOW;
    if (recentCount < SUCCESS_WINDOW)
        ++recentCount;
    if (outcome.kind != OUTCOME_ANSWERED)
        Missed(outcome);
}

bool CPracticeRound::Falling(bool divide, int a, int b) const
{
    for (int i = 0; i < fallingCount; ++i)
        if (falling[i].divide == divide && falling[i].a == a && falling[i].b == b)
            return true;
    return false;
}

bool CPracticeRound::ResultFalling(int result) const
{
    return result >= 0 && result <= MAX_RESULT && fallingResults[result] > 0;
}

int CPracticeRound::RecentStruck() const
{
    int struck = 0;
    for (int i = 0; i < recentCount; ++i)
        struck += recent[i] ? 1 : 0;
    return struck;
}

CPracticeRound::Success CPracticeRound::RecentSuccess() const
{
    if (recentCount < SUCCESS_MIN_APPLES)
        return SUCCESS_UNKNOWN;
    const int struck = RecentStruck();
    // Multiplying out avoids a rounded percentage; a rate exactly on either edge counts as in the
    // band.
    if (struck * 100 < BAND_LOW_PERCENT * recentCount)
        return SUCCESS_BELOW;
    if (struck * 100 > BAND_HIGH_PERCENT * recentCount)
        return SUCCESS_ABOVE;
    return SUCCESS_IN_BAND;
}

void CPracticeRound::Missed(const TaskOutcome& outcome)
{
    Waiting miss;
    miss.divide = outcome.op == ':';
    miss.a = miss.divide ? outcome.rhs : outcome.lhs;
    miss.b = miss.divide ? outcome.result : outcome.rhs;
    miss.due = apples + REPEAT_WITHIN;
    // A repeated miss keeps its earlier due count.
    for (int i = 0; i < waitingCount; ++i)
        if (waiting[i].divide == miss.divide && waiting[i].a == miss.a && waiting[i].b == miss.b)
            return; // already on its way back
    // When the list is full, the new miss is dropped.
    if (waitingCount < MAX_WAITING)
        waiting[waitingCount++] = miss;
}

void CPracticeRound::Remove(int i)
{
    // Shifting keeps the misses in the order they happened, so the earliest due stays in front.
    for (int j = i + 1; j < waitingCount; ++j)
        waiting[j - 1] = waiting[j];
    --waitingCount;
}

void CPracticeRound::Drawn(const PracticeTask& task)
{
    ++apples;
    const bool divide = task.op == ':';
    const int a = divide ? task.rhs : task.lhs;
    const int b = divide ? task.result : task.rhs;
    if (fallingCount < MAX_FALLING && task.result >= 0 && task.result <= MAX_RESULT)
    {
        falling[fallingCount++] = Fact{divide, a, b, task.result};
        if (fallingResults[task.result] < 255)
            ++fallingResults[task.result];
    }
    for (int i = 0; i < waitingCount; ++i)
    {
        if (waiting[i].divide == divide && waiting[i].a == a && waiting[i].b == b)
        {
            // Being drawn is enough to leave the list; another miss queues the fact again with a
            // new due count.
            Remove(i);
            break;
        }
    }
    // A miss of another range or operation than the one now played cannot
    // come back; once well overdue it is left to the fact's state.
    for (int i = 0; i < waitingCount;)
    {
        // A miss at count n is due at n + REPEAT_WITHIN and goes once apples exceeds n + 2 *
        // REPEAT_WITHIN.
        if (waiting[i].due + REPEAT_WITHIN < apples)
            Remove(i);
        else
            ++i;
    }
}
