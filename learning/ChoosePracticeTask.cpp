// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/ChoosePracticeTask.h"

#include <cstdint>

static const int FIRST_NUMBERS[10] = {1, 2, 5, 10, 3, 9, 4, 6, 7, 8};

int NumberAtRank(int rank)
{
    return rank < 10 ? FIRST_NUMBERS[rank] : rank + 1;
}

int IntroductionRank(int number)
{
    for (int rank = 0; rank < 10; ++rank)
        if (FIRST_NUMBERS[rank] == number)
            return rank;
    return number - 1;
}

static PracticeTask MakeTask(bool divide, int a, int b, bool repeat)
{
    PracticeTask task;
    task.repeat = repeat;
    if (divide)
    {
        task.lhs = a * b;
        task.op = ':';
        task.rhs = a;
        task.result = b;
    }
    else
    {
        task.lhs = a;
        task.op = 'x';
        task.rhs = b;
        task.result = a * b;
    }
    return task;
}

namespace
{
struct NewFact
{
    int a;
    int b;
};
} // namespace

// The weight of a fact of the working set by its state (0: not in it).
static int WorkingWeight(FactState state)
{
    switch (state)
    {
    case FACT_PRACTICE:
        return PRACTICE_WEIGHT;
    case FACT_LEARNING:
        return LEARNING_WEIGHT;
    default:
        return 0;
    }
}

// The draw of rules 2 and 3. With avoidFalling, a fact on an apple that is
// still falling has no weight: one answer would strike both apples and
// count twice. Returns false when no fact has any weight.
static bool DrawFromPool(const CFactBook& book, const CPracticeRound& round, int range, bool divide,
                         CPracticeRandom& random, bool avoidFalling, PracticeTask& task)
{
    auto weighs = [&](int a, int b) { return !avoidFalling || !round.Falling(divide, a, b); };

    std::uint64_t workingWeight = 0;
    std::uint64_t reviewWeight = 0;
    int unmastered = 0;
    const std::uint32_t now = book.Now();
    for (int a = 1; a <= range; ++a)
    {
        for (int b = 1; b <= range; ++b)
        {
            const FactState state = book.State(divide, a, b);
            if (state == FACT_UNSEEN)
                continue;
            if (state != FACT_MASTERED)
                ++unmastered;
            if (!weighs(a, b))
                continue;
            if (state == FACT_MASTERED)
                reviewWeight += now - book.LastSeen(divide, a, b) + 1u;
            else
                workingWeight += static_cast<std::uint64_t>(WorkingWeight(state));
        }
    }

    // New facts, in order, while the set has room (a new fact still falling
    // keeps its place in the set but is not drawn again).
    NewFact newFacts[WORKING_SET_SIZE];
    int newCount = 0;
    for (int high = 0; high < range && unmastered < WORKING_SET_SIZE; ++high)
    {
        bool full = false;
        for (int low = 0; low <= high && !full; ++low)
        {
            const int x = NumberAtRank(low);
            const int y = NumberAtRank(high);
            NewFact group[2];
            int size = 0;
            if (book.State(divide, x, y) == FACT_UNSEEN)
                group[size++] = NewFact{x, y};
            if (x != y && book.State(divide, y, x) == FACT_UNSEEN)
                group[size++] = NewFact{y, x};
            if (size == 0)
                continue;
            if (unmastered + size > WORKING_SET_SIZE)
            {
                full = true;
                break;
            }
            for (int i = 0; i < size; ++i)
                if (weighs(group[i].a, group[i].b))
                    newFacts[newCount++] = group[i];
            unmastered += size;
            full = unmastered >= WORKING_SET_SIZE;
        }
        if (full)
            break;
    }
    workingWeight += static_cast<std::uint64_t>(newCount) * NEW_WEIGHT;
    if (workingWeight == 0 && reviewWeight == 0)
        return false;

    const bool review = reviewWeight > 0 && (workingWeight == 0 || random.Below(100) >=
                                                                       static_cast<std::uint64_t>(WORKING_SHARE_PERCENT));
    std::uint64_t pick = random.Below(review ? reviewWeight : workingWeight);
    if (!review)
    {
        for (int i = 0; i < newCount; ++i)
        {
            if (pick < static_cast<std::uint64_t>(NEW_WEIGHT))
            {
                task = MakeTask(divide, newFacts[i].a, newFacts[i].b, false);
                return true;
            }
            pick -= NEW_WEIGHT;
        }
    }
    for (int a = 1; a <= range; ++a)
    {
        for (int b = 1; b <= range; ++b)
        {
            const FactState state = book.State(divide, a, b);
            if (state == FACT_UNSEEN || !weighs(a, b))
                continue;
            std::uint64_t weight = 0;
            if (review && state == FACT_MASTERED)
                weight = now - book.LastSeen(divide, a, b) + 1u;
            else if (!review && state != FACT_MASTERED)
                weight = static_cast<std::uint64_t>(WorkingWeight(state));
            if (pick < weight)
            {
                task = MakeTask(divide, a, b, false);
                return true;
            }
            pick -= weight;
        }
    }
    return false; // not reached: the pick lies within the weights
}

PracticeTask ChoosePracticeTask(const CFactBook& book, const CPracticeRound& round, int range, bool multiply,
                                CPracticeRandom& random)
{
    if (range != 10 && range != 20 && range != 99)
        range = 10;
    const bool divide = !multiply;
    auto inPool = [range](int n) { return n >= 1 && n <= range; };

    // 1. A miss of this game that is due.
    int waitingInPool = 0;
    int first = -1;
    for (int i = 0; i < round.WaitingCount(); ++i)
    {
        const CPracticeRound::Waiting& miss = round.WaitingAt(i);
        if (miss.divide == divide && inPool(miss.a) && inPool(miss.b))
        {
            if (first < 0)
                first = i;
            ++waitingInPool;
        }
    }
    if (first >= 0)
    {
        const CPracticeRound::Waiting& miss = round.WaitingAt(first);
        // Several waiting misses start early, so that each is back in time.
        if (round.Apples() + 1 >= miss.due - (waitingInPool - 1))
            return MakeTask(divide, miss.a, miss.b, true);
    }

    // 2. and 3. A fact of the pool not falling now; only when every fact
    // with any weight is falling, one of those.
    PracticeTask task;
    if (DrawFromPool(book, round, range, divide, random, true, task) ||
        DrawFromPool(book, round, range, divide, random, false, task))
        return task;
    // A pool with no weight at all cannot be: unseen facts always come in.
    return MakeTask(divide, static_cast<int>(random.Below(range)) + 1, static_cast<int>(random.Below(range)) + 1,
                    false);
}
