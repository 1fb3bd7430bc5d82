// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/ChoosePracticeTask.h"

#include <array>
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

int KnownSharePercent(CPracticeRound::Success success)
{
    return success == CPracticeRound::SUCCESS_BELOW ? KNOWN_SHARE_BELOW_PERCENT : KNOWN_SHARE_PERCENT;
}

int WorkingSetSize(CPracticeRound::Success success)
{
    return success == CPracticeRound::SUCCESS_ABOVE ? WORKING_SET_ABOVE : WORKING_SET_SIZE;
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

static int ResultOf(bool divide, int a, int b)
{
    return divide ? b : a * b;
}

namespace
{
struct NewFact
{
    int a;
    int b;
};

// Two places of IntroductionRank, the easier first: a fact and its reverse.
struct RankPair
{
    std::uint8_t low;
    std::uint8_t high;
};

constexpr int RANKS = CFactBook::MAX_NUMBER;
constexpr int RANK_PAIRS = RANKS * (RANKS + 1) / 2;
// 1, 2, 5 and 10 are the first four places, the numbers up to 10 the first ten.
constexpr int EASY_RANKS = 4;
constexpr int TABLE_RANKS = 10;

// The easy numbers among themselves; the rest of their tables up to 10; all
// other facts.
int Stage(int low, int high)
{
    if (high < EASY_RANKS)
        return 0;
    return low < EASY_RANKS && high < TABLE_RANKS ? 1 : 2;
}

// Every pair of places in the order new facts come in: by stage, then by
// the harder number, then by the easier.
const RankPair* IntroductionOrder()
{
    static const std::array<RankPair, RANK_PAIRS> order = [] {
        std::array<RankPair, RANK_PAIRS> pairs{};
        int n = 0;
        for (int stage = 0; stage < 3; ++stage)
            for (int high = 0; high < RANKS; ++high)
                for (int low = 0; low <= high; ++low)
                    if (Stage(low, high) == stage)
                        pairs[n++] = RankPair{static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)};
        return pairs;
    }();
    return order.data();
}
} // namespace

PracticeRole PracticeRoleOf(const FactMemory& memory, int today, const RecallScale& scale)
{
    if (!memory.seen)
        return ROLE_NEW;
    if (memory.latestMissed)
        return ROLE_WORKING;
    if (memory.answered && memory.Recall(today, scale) < TARGET_RECALL)
        return ROLE_DUE;
    // Met before today and answered since its latest miss: more practice
    // today would add little, its review comes when it is due.
    if (memory.firstDay < today && memory.answered)
        return ROLE_KNOWN;
    return memory.LastsUntilTomorrow(today, scale) ? ROLE_KNOWN : ROLE_WORKING;
}

// The weight of a fact of the working set (0: not in it).
static int WorkingWeight(const FactMemory& memory, int today, const RecallScale& scale)
{
    if (PracticeRoleOf(memory, today, scale) != ROLE_WORKING)
        return 0;
    return memory.State(today, scale) == FACT_PRACTICE ? PRACTICE_WEIGHT : LEARNING_WEIGHT;
}

// Whether a fact may go on a new apple now: no falling apple has its result.
static bool Free(const CPracticeRound& round, bool divide, int a, int b)
{
    return !round.ResultFalling(ResultOf(divide, a, b));
}

// The fact review takes: the due fact with the lowest chance of recall now;
// else (due false) among the known facts, for easy successes the one with
// the highest chance, otherwise the one with the lowest; none (false) when
// every such fact is blocked or met within the last REVIEW_GAP apples.
// dueCount counts every due fact of the pool, blocked or not.
static bool ReviewFact(const CFactBook& book, const CPracticeRound& round, int range, bool divide, bool easy,
                       int& bestA, int& bestB, bool& due, int& dueCount)
{
    const std::uint32_t now = book.Now();
    const int today = book.Today();
    bool found = false;
    bool bestDue = false;
    double bestRecall = 0.0;
    std::uint32_t bestSeen = 0;
    dueCount = 0;
    for (int a = 1; a <= range; ++a)
    {
        for (int b = 1; b <= range; ++b)
        {
            const FactMemory& memory = book.Memory(divide, a, b);
            const PracticeRole role = PracticeRoleOf(memory, today, book.Scale());
            if (role != ROLE_DUE && role != ROLE_KNOWN)
                continue;
            const bool isDue = role == ROLE_DUE;
            dueCount += isDue ? 1 : 0;
            if (!Free(round, divide, a, b))
                continue;
            const std::uint32_t seen = book.LastSeen(divide, a, b);
            if (now - seen < static_cast<std::uint32_t>(REVIEW_GAP))
                continue;
            // "sicher" is judged at the low end of what the child's reviews
            // allow; so is the order of review, which leads there.
            const double recall = memory.SureRecall(today, book.Scale());
            // Lower first, but the highest for easy successes among the known.
            const bool lowFirst = isDue || !easy;
            bool better = !found;
            if (!better && isDue != bestDue)
                better = isDue;
            else if (!better && recall != bestRecall)
                better = lowFirst ? recall < bestRecall : recall > bestRecall;
            else if (!better)
                better = seen < bestSeen;
            if (better)
            {
                found = true;
                bestDue = isDue;
                bestRecall = recall;
                bestSeen = seen;
                bestA = a;
                bestB = b;
            }
        }
    }
    due = bestDue;
    return found;
}

bool ChoosePracticeTask(const CFactBook& book, const CPracticeRound& round, int range, bool multiply,
                        CPracticeRandom& random, PracticeTask& task)
{
    if (range != 10 && range != 20 && range != 99)
        range = 10;
    const bool divide = !multiply;
    auto inPool = [range](int n) { return n >= 1 && n <= range; };

    // 1. A miss of this game that is due, once no falling apple has its result.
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
        if (round.Apples() + 1 >= miss.due - (waitingInPool - 1) && Free(round, divide, miss.a, miss.b))
        {
            task = MakeTask(divide, miss.a, miss.b, true);
            return true;
        }
    }

    // 4. The working set: the facts being learnt, then new ones while the
    // set has room (a new fact whose result is falling keeps its place in
    // the set but does not come now).
    const CPracticeRound::Success success = round.RecentSuccess();
    const int today = book.Today();
    int reviewA = 0;
    int reviewB = 0;
    bool reviewDue = false;
    int dueCount = 0;
    bool canReview = ReviewFact(book, round, range, divide, success == CPracticeRound::SUCCESS_BELOW, reviewA, reviewB,
                                reviewDue, dueCount);
    // New facts come only while the review leaves room: a child back after
    // a week reviews what faded before it meets anything new.
    const int setSize = dueCount < REVIEW_ROOM ? WorkingSetSize(success) : 0;
    std::uint64_t workingWeight = 0;
    int learning = 0;
    for (int a = 1; a <= range; ++a)
    {
        for (int b = 1; b <= range; ++b)
        {
            const int weight = WorkingWeight(book.Memory(divide, a, b), today, book.Scale());
            if (weight == 0)
                continue;
            ++learning;
            if (Free(round, divide, a, b))
                workingWeight += static_cast<std::uint64_t>(weight);
        }
    }
    NewFact newFacts[WORKING_SET_ABOVE];
    int newCount = 0;
    const RankPair* order = IntroductionOrder();
    for (int i = 0; i < RANK_PAIRS && learning < setSize; ++i)
    {
        if (order[i].high >= range)
            continue;
        const int x = NumberAtRank(order[i].low);
        const int y = NumberAtRank(order[i].high);
        NewFact group[2];
        int size = 0;
        if (!book.Memory(divide, x, y).seen)
            group[size++] = NewFact{x, y};
        if (x != y && !book.Memory(divide, y, x).seen)
            group[size++] = NewFact{y, x};
        if (size == 0)
            continue;
        if (learning + size > setSize)
            break;
        for (int j = 0; j < size; ++j)
            if (Free(round, divide, group[j].a, group[j].b))
                newFacts[newCount++] = group[j];
        learning += size;
    }
    workingWeight += static_cast<std::uint64_t>(newCount) * NEW_WEIGHT;

    // 2. and 3. Review or the working set.
    // A known fact that is not due needs no apple today, unless the child
    // needs easy successes (below the band) or nothing else is left.
    if (canReview && !reviewDue && workingWeight > 0 && success != CPracticeRound::SUCCESS_BELOW)
        canReview = false;
    if (!canReview && workingWeight == 0)
        return false;
    const bool review =
        canReview && (workingWeight == 0 ||
                      random.Below(100) < static_cast<std::uint64_t>(KnownSharePercent(success)));
    if (review)
    {
        task = MakeTask(divide, reviewA, reviewB, false);
        return true;
    }

    std::uint64_t pick = random.Below(workingWeight);
    for (int i = 0; i < newCount; ++i)
    {
        if (pick < static_cast<std::uint64_t>(NEW_WEIGHT))
        {
            task = MakeTask(divide, newFacts[i].a, newFacts[i].b, false);
            return true;
        }
        pick -= NEW_WEIGHT;
    }
    for (int a = 1; a <= range; ++a)
    {
        for (int b = 1; b <= range; ++b)
        {
            const std::uint64_t weight =
                Free(round, divide, a, b) ? static_cast<std::uint64_t>(WorkingWeight(book.Memory(divide, a, b), today, book.Scale()))
                                          : 0;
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
