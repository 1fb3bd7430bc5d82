// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ChildRecord.h"

#include <algorithm>
#include <ctime>

#include "learning/CalendarDay.h"
#include "learning/FactMemory.h"

bool FactRecord::InTables() const
{
    // The result is not looked at here, since both factors are in the key.
    if (op == 'x')
        return lhs >= 1 && lhs <= 10 && rhs >= 1 && rhs <= 10;
    // The quotient has to be tested too: 84 : 7 has a divisor within the tables, but its quotient
    // 12 lies beyond them. The last condition keeps out divisions with a remainder.
    return rhs >= 1 && rhs <= 10 && result >= 1 && result <= 10 && lhs == rhs * result;
}

const FactRecord* ChildRecord::Find(char op, int lhs, int rhs) const
{
    // The pointer returned leads into the map, so it is valid only while this record and its entry
    // exist.
    const auto found = facts.find(FactKey{op, lhs, rhs});
    return found == facts.end() ? nullptr : &found->second;
}

FactState ChildRecord::StateOf(char op, int lhs, int rhs) const
{
    const FactRecord* fact = Find(op, lhs, rhs);
    return fact == nullptr ? FACT_UNSEEN : fact->state;
}

// The seconds of the latest answer, or a large number for a fact never answered.
static float LatestSeconds(const FactRecord& fact)
{
    // Goes back from the newest apple past the missed ones. A negative ownSeconds means there is
    // no such time, and seconds is used instead.
    for (auto it = fact.history.rbegin(); it != fact.history.rend(); ++it)
        if (it->kind == OUTCOME_ANSWERED)
            return it->ownSeconds >= 0.0f ? it->ownSeconds : it->seconds;
    return 1e9f;
}

// Practice first, then learning, then due.
static int Weakness(FactState state)
{
    return state == FACT_PRACTICE ? 0 : (state == FACT_LEARNING ? 1 : 2);
}

// Each rule decides only where the ones before it are equal. The comparison must stay a strict
// order, as std::sort requires.
static bool IsWeaker(const FactRecord* a, const FactRecord* b)
{
    if (a->state != b->state)
        return Weakness(a->state) < Weakness(b->state);
    if (a->state == FACT_DUE && a->daysPastDue != b->daysPastDue)
        return a->daysPastDue > b->daysPastDue;
    if (a->recentMissed != b->recentMissed)
        return a->recentMissed > b->recentMissed;
    // Share answered lately, compared without division.
    const long shareA = static_cast<long>(a->recentAnswered) * (b->recentAnswered + b->recentMissed);
    // By now the misses are equal. With 3 misses each, 1 answer against 2 means 1 of 4 against 2
    // of 5: 1 * 5 is less than 2 * 4, so a is weaker. Multiplying crosswise also copes with a fact
    // that has no recent apples.
    const long shareB = static_cast<long>(b->recentAnswered) * (a->recentAnswered + a->recentMissed);
    if (shareA != shareB)
        return shareA < shareB;
    const float secondsA = LatestSeconds(*a);
    const float secondsB = LatestSeconds(*b);
    if (secondsA != secondsB)
        return secondsA > secondsB;
    // Keys are unique within a child, so no two facts tie and the order is the same on each run.
    return std::tie(a->op, a->lhs, a->rhs) < std::tie(b->op, b->lhs, b->rhs);
}

std::vector<const FactRecord*> ChildRecord::Weakest(bool inTables, std::size_t count) const
{
    std::vector<const FactRecord*> weak;
    for (const auto& entry : facts)
    {
        const FactRecord& fact = entry.second;
        if (fact.InTables() == inTables &&
            (fact.state == FACT_PRACTICE || fact.state == FACT_LEARNING || fact.state == FACT_DUE))
            weak.push_back(&fact);
    }
    std::sort(weak.begin(), weak.end(), IsWeaker);
    // Cut only after sorting, so the weakest remain; the check keeps resize from padding a short
    // list with null pointers.
    if (weak.size() > count)
        weak.resize(count);
    return weak;
}

// Runs once per child, when all its rows are in: the counters are added to, so a second run would
// double them.
static void Finish(ChildRecord& child, long long now)
{
    const int today = CalendarDay(now);
    // ComputeFactState's rules, with each memory kept for the days past due;
    // first every fact's reviews, to fit how long this child's memories last.
    std::vector<RecallTest> tests;
    std::vector<FactMemory> memories;
    memories.reserve(child.facts.size());
    for (const auto& entry : child.facts)
        memories.push_back(FactMemoryOf(entry.second.history, entry.second.games, now, &tests));
    // The scale needs the reviews of all facts, so no state can be judged in the loop above.
    child.recallScale = FitRecallScale(tests);
    std::size_t next = 0;
    for (auto& entry : child.facts)
    {
        FactRecord& fact = entry.second;
        // Memories were stored in the map's order, and the map has not changed since, so counting
        // along pairs each with its fact.
        const FactMemory& memory = memories[next++];
        fact.state = memory.State(today, child.recallScale);
        fact.recall = memory.Recall(today, child.recallScale);
        fact.daysPastDue = memory.DaysPastDue(today, child.recallScale);
        // Never more than the history holds, or the subtraction below would wrap round. With 12
        // apples and 5 recent ones, indexes 7 to 11 count as recent.
        const std::size_t recent = std::min<std::size_t>(fact.history.size(), RECENT_OUTCOMES);
        for (std::size_t i = 0; i < fact.history.size(); ++i)
        {
            const bool answered = fact.history[i].kind == OUTCOME_ANSWERED;
            (answered ? fact.answered : fact.missed)++;
            if (i >= fact.history.size() - recent)
                (answered ? fact.recentAnswered : fact.recentMissed)++;
        }
    }
}

// The local calendar day of a game's start.
static DayRecord LocalDay(long long started)
{
    const std::time_t when = static_cast<std::time_t>(started);
    std::tm local{};
    DayRecord day;
    // If the conversion fails, the date stays 0-0-0.
    if (localtime_r(&when, &local) != nullptr)
    {
        day.year = local.tm_year + 1900;
        day.month = local.tm_mon + 1;
        day.day = local.tm_mday;
    }
    return day;
}

// One pass over the rows, which must keep each child's rows together: a name that came back later
// would open a second record. A child is finished when the name changes.
std::vector<ChildRecord> GroupByChild(const std::vector<RecordedOutcome>& rows, long long now)
{
    std::vector<ChildRecord> children;
    long long lastGame = -1;
    for (const RecordedOutcome& row : rows)
    {
        if (children.empty() || children.back().name != row.name)
        {
            if (!children.empty())
                Finish(children.back(), now);
            children.emplace_back();
            children.back().name = row.name;
            // Reset so that the new child's first row counts as a new game, even if its game key
            // equals the previous child's last.
            lastGame = -1;
        }
        // Taken only after a possible emplace_back, which can move the records and leave an older
        // reference dangling.
        ChildRecord& child = children.back();

        // The page is judged as of now: a game dated later says nothing
        // about what the child knew then.
        if (row.gameStarted > now)
        {
            if (row.game != lastGame)
            {
                lastGame = row.game;
                ++child.laterGames;
                child.latestLater = std::max(child.latestLater, row.gameStarted);
            }
            // The row adds no task, day or fact, but the child's record already exists and stays
            // in the list.
            continue;
        }

        // A child's games come in order of their start, so a new day only
        // ever follows the last one.
        if (row.game != lastGame)
        {
            lastGame = row.game;
            ++child.games;
            if (row.practice)
                ++child.practiceGames;
            const DayRecord day = LocalDay(row.gameStarted);
            if (child.days.empty() || child.days.back().year != day.year || child.days.back().month != day.month ||
                child.days.back().day != day.day)
                child.days.push_back(day);
        }

        const bool answered = row.task.kind == OUTCOME_ANSWERED;
        ++child.tasks;
        // The first counted row of a child has opened a day above, so back() is valid. A game
        // running past midnight counts wholly for the day it started.
        ++child.days.back().tasks;
        if (answered)
        {
            ++child.answered;
            ++child.days.back().answered;
        }

        // Creates the fact at its first apple; the empty history then tells that its fields are
        // still to be set.
        FactRecord& fact = child.facts[FactKey{row.task.op, row.task.lhs, row.task.rhs}];
        if (fact.history.empty())
        {
            fact.op = row.task.op;
            fact.lhs = row.task.lhs;
            fact.rhs = row.task.rhs;
            fact.result = row.task.result;
        }
        fact.history.push_back(row.task);
        // History and games must grow together, because they are read with the same index.
        fact.games.Add(row.gameStarted, row.game, row.practice);
    }
    // No change of name follows the last child, so it is finished here.
    if (!children.empty())
        Finish(children.back(), now);
    return children;
}
