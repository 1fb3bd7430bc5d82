// SPDX-License-Identifier: GPL-3.0-or-later
// The practice mode's choice of the next task, driven as a pure function:
// a fact book, this game's round, range, operation and a seeded source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <string>
#include <utility>

#include "learning/CFactBook.h"
#include "learning/CPracticeRandom.h"
#include "learning/CPracticeRound.h"
#include "learning/ChoosePracticeTask.h"

namespace
{

TaskOutcome Outcome(bool divide, int a, int b, int kind, float seconds = 3.0f)
{
    TaskOutcome outcome;
    outcome.op = divide ? ':' : 'x';
    outcome.lhs = divide ? a * b : a;
    outcome.rhs = divide ? a : b;
    outcome.result = divide ? b : a * b;
    outcome.kind = kind;
    outcome.seconds = kind == OUTCOME_ANSWERED ? seconds : 0.0f;
    return outcome;
}

void Master(CFactBook& book, bool divide, int a, int b)
{
    for (int i = 0; i < MASTERED_RUN; ++i)
        book.Add(Outcome(divide, a, b, OUTCOME_ANSWERED, 3.0f));
}

// Facts of the pool being learnt (practice or learning).
int Unmastered(const CFactBook& book, int range, bool divide)
{
    int count = 0;
    for (int a = 1; a <= range; ++a)
        for (int b = 1; b <= range; ++b)
        {
            const FactState state = book.State(divide, a, b);
            count += state == FACT_PRACTICE || state == FACT_LEARNING;
        }
    return count;
}

std::string Name(const PracticeTask& task)
{
    return std::to_string(task.lhs) + task.op + std::to_string(task.rhs);
}

// The fact of a task as (a, b): factors, or divisor and result.
std::pair<int, int> FactOf(const PracticeTask& task)
{
    return task.op == 'x' ? std::make_pair(task.lhs, task.rhs) : std::make_pair(task.rhs, task.result);
}

// Draws the next task the way the game does: chosen, then counted.
PracticeTask Draw(const CFactBook& book, CPracticeRound& round, int range, bool multiply, CPracticeRandom& random)
{
    const PracticeTask task = ChoosePracticeTask(book, round, range, multiply, random);
    round.Drawn(task);
    return task;
}

TEST(PracticeChoice, AMissedFactComesBackWithinThreeNewApples)
{
    struct Case
    {
        const char* what;
        int range;
        bool multiply;
        std::vector<std::pair<int, int>> missed; // missed at the same moment
    };
    const Case cases[] = {
        {"one miss, 7 x 8", 10, true, {{7, 8}}},
        {"one miss, 56 : 7", 10, false, {{7, 8}}},
        {"one miss in the range 99", 99, true, {{13, 47}}},
        {"three misses at once", 10, true, {{7, 8}, {6, 9}, {4, 7}}},
        {"three divisions at once, range 20", 20, false, {{17, 3}, {6, 19}, {4, 7}}},
    };
    for (const Case& c : cases)
    {
        for (std::uint64_t seed = 1; seed <= 50; ++seed)
        {
            CFactBook book;
            for (int a = 1; a <= 10; ++a)
                for (int b = 1; b <= 10; ++b)
                    Master(book, !c.multiply, a, b);
            CPracticeRound round;
            round.Begin();
            CPracticeRandom random(seed);
            for (int i = 0; i < 5; ++i)
                Draw(book, round, c.range, c.multiply, random);
            for (const auto& fact : c.missed)
            {
                const TaskOutcome miss = Outcome(!c.multiply, fact.first, fact.second, OUTCOME_HORSE);
                book.Add(miss);
                round.Missed(miss);
            }
            // Back as a repeat, or drawn earlier as a fact to practise.
            const std::set<std::pair<int, int>> expected(c.missed.begin(), c.missed.end());
            std::set<std::pair<int, int>> back;
            for (int i = 0; i < CPracticeRound::REPEAT_WITHIN; ++i)
            {
                const std::pair<int, int> fact = FactOf(Draw(book, round, c.range, c.multiply, random));
                if (expected.count(fact) > 0)
                    back.insert(fact);
            }
            EXPECT_EQ(expected, back) << c.what << ", seed " << seed;
            EXPECT_EQ(0, round.WaitingCount()) << c.what << ", seed " << seed;
        }
    }
}

TEST(PracticeChoice, AMissWaitsTwoOtherApplesAndAMissOfAnotherOperationNeverComes)
{
    CFactBook book;
    CPracticeRound round;
    round.Begin();
    CPracticeRandom random(3);
    const TaskOutcome miss = Outcome(false, 7, 8, OUTCOME_FELL);
    book.Add(miss);
    round.Missed(miss);
    EXPECT_FALSE(Draw(book, round, 10, true, random).repeat);
    EXPECT_FALSE(Draw(book, round, 10, true, random).repeat);
    const PracticeTask third = Draw(book, round, 10, true, random);
    EXPECT_TRUE(third.repeat);
    EXPECT_EQ("7x8", Name(third));

    // Missed in multiplication, then F12: the division game never shows it.
    const TaskOutcome other = Outcome(false, 6, 9, OUTCOME_HORSE);
    book.Add(other);
    round.Missed(other);
    for (int i = 0; i < 20; ++i)
    {
        const PracticeTask task = Draw(book, round, 10, false, random);
        EXPECT_EQ(':', task.op) << "apple " << i;
        EXPECT_FALSE(task.repeat) << "apple " << i << ": " << Name(task);
    }
    EXPECT_EQ(0, round.WaitingCount()) << "an overdue miss of another operation is dropped";
}

// Three facts to practise among 97 mastered: the working set takes about
// 70 % of the apples, review the rest.
TEST(PracticeChoice, PracticeFactsFillMostApplesAndMasteredFactsAreReviewed)
{
    struct Case
    {
        const char* what;
        bool multiply;
    };
    for (const Case& c : {Case{"multiplication", true}, Case{"division", false}})
    {
        CFactBook book;
        const std::set<std::pair<int, int>> practice{{7, 8}, {6, 9}, {4, 7}};
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b)
                Master(book, !c.multiply, a, b);
        for (const auto& fact : practice)
            book.Add(Outcome(!c.multiply, fact.first, fact.second, OUTCOME_HORSE));
        CPracticeRound round;
        round.Begin();
        CPracticeRandom random(2026);
        int practiced = 0;
        const int draws = 10000;
        for (int i = 0; i < draws; ++i)
            if (practice.count(FactOf(ChoosePracticeTask(book, round, 10, c.multiply, random))) > 0)
                ++practiced;
        const double share = static_cast<double>(practiced) / draws;
        EXPECT_GE(share, 0.60) << c.what;
        EXPECT_NEAR(1.0 - share, 0.30, 0.03) << c.what << ": the share of mastered facts";
    }
}

// Review favours the facts not met for longest.
TEST(PracticeChoice, ReviewFavoursFactsNotMetForLong)
{
    CFactBook book;
    Master(book, false, 3, 3); // met long ago
    for (int i = 0; i < 200; ++i)
        book.Add(Outcome(false, 2, 2, OUTCOME_ANSWERED)); // met just now, again and again
    for (int a = 1; a <= 10; ++a)
        for (int b = 1; b <= 10; ++b)
            if (book.State(false, a, b) != FACT_MASTERED)
                Master(book, false, a, b);
    // Every fact mastered: every apple is a review.
    CPracticeRound round;
    round.Begin();
    CPracticeRandom random(8);
    int old = 0;
    int recent = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const std::string task = Name(ChoosePracticeTask(book, round, 10, true, random));
        old += task == "3x3";
        recent += task == "10x10";
    }
    EXPECT_GT(old, 3 * recent) << "3 x 3, mastered first, got " << old << "; 10 x 10, mastered last, got " << recent;
}

// A beginner who answers everything quickly, and one who misses every
// other apple: the tables 1, 2, 5 and 10 come first, never more than eight
// facts are being learnt at once.
TEST(PracticeChoice, ABeginnerStartsWithTheEasyTablesAndAFewFactsAtATime)
{
    struct Case
    {
        const char* what;
        int range;
        bool multiply;
        int missEvery; // 0: never
    };
    const Case cases[] = {
        {"quick learner, x, 10", 10, true, 0},
        {"quick learner, :, 10", 10, false, 0},
        {"misses every other apple, x, 10", 10, true, 2},
        {"misses every third apple, :, 20", 20, false, 3},
        {"quick learner, x, 99", 99, true, 0},
    };
    const std::set<int> easy{1, 2, 5, 10};
    for (const Case& c : cases)
    {
        CFactBook book;
        CPracticeRound round;
        round.Begin();
        CPracticeRandom random(11);
        std::vector<std::pair<int, int>> firstSeen;
        std::set<std::pair<int, int>> seen;
        std::size_t seenBefore = 0;
        for (int apple = 1; apple <= 300; ++apple)
        {
            const PracticeTask task = Draw(book, round, c.range, c.multiply, random);
            const std::pair<int, int> fact = FactOf(task);
            if (seen.insert(fact).second)
                firstSeen.push_back(fact);
            const bool miss = c.missEvery > 0 && apple % c.missEvery == 0;
            // A new fact comes in only while fewer than eight are learnt.
            if (seen.size() > seenBefore)
            {
                ASSERT_LT(Unmastered(book, c.range, !c.multiply), WORKING_SET_SIZE) << c.what << ", apple " << apple;
            }
            seenBefore = seen.size();
            const TaskOutcome outcome = Outcome(!c.multiply, fact.first, fact.second,
                                                miss ? OUTCOME_HORSE : OUTCOME_ANSWERED);
            book.Add(outcome);
            if (miss)
                round.Missed(outcome);

            // Without misses no mastered fact falls back: never more than eight.
            if (c.missEvery == 0)
            {
                ASSERT_LE(Unmastered(book, c.range, !c.multiply), WORKING_SET_SIZE) << c.what << ", apple " << apple;
            }
        }
        ASSERT_GE(firstSeen.size(), 3u) << c.what;
        for (std::size_t i = 0; i < std::min<std::size_t>(16, firstSeen.size()); ++i)
            EXPECT_TRUE(easy.count(firstSeen[i].first) > 0 && easy.count(firstSeen[i].second) > 0)
                << c.what << ": new fact " << i << " is " << firstSeen[i].first << ", " << firstSeen[i].second;
    }
}

// With nothing known yet, the first eight facts are those of 1, 2 and 5
// among themselves, each with its reverse.
TEST(PracticeChoice, TheFirstWorkingSetIsTheEasiestEightFacts)
{
    const std::set<std::pair<int, int>> expected{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 5}, {5, 1}, {2, 5}, {5, 2}};
    for (int range : {10, 20, 99})
    {
        for (bool multiply : {true, false})
        {
            CFactBook book;
            CPracticeRound round;
            round.Begin();
            CPracticeRandom random(1);
            std::set<std::pair<int, int>> drawn;
            for (int i = 0; i < 1000; ++i)
                drawn.insert(FactOf(ChoosePracticeTask(book, round, range, multiply, random)));
            EXPECT_EQ(expected, drawn) << "range " << range << (multiply ? ", x" : ", :");
        }
    }
}

// Whatever the book holds, a task belongs to the range and operation played,
// and a division always comes out whole.
TEST(PracticeChoice, RangeAndOperationAreAlwaysRespected)
{
    // A book of every state in every range: facts of both operations up to 99.
    CFactBook book;
    CPracticeRandom fill(77);
    for (int i = 0; i < 30000; ++i)
    {
        const bool divide = fill.Below(2) == 0;
        const int a = static_cast<int>(fill.Below(99)) + 1;
        const int b = static_cast<int>(fill.Below(99)) + 1;
        book.Add(Outcome(divide, a, b, fill.Below(3) == 0 ? OUTCOME_HORSE : OUTCOME_ANSWERED,
                         static_cast<float>(fill.Below(20))));
    }
    for (int range : {10, 20, 99})
    {
        for (bool multiply : {true, false})
        {
            CPracticeRound round;
            round.Begin();
            // Misses of the other operation and of a larger range wait too.
            round.Missed(Outcome(multiply, 7, 8, OUTCOME_HORSE));
            round.Missed(Outcome(!multiply, 50, 60, OUTCOME_HORSE));
            CPracticeRandom random(static_cast<std::uint64_t>(range) * 2 + multiply);
            for (int i = 0; i < 2000; ++i)
            {
                const PracticeTask task = Draw(book, round, range, multiply, random);
                const std::pair<int, int> fact = FactOf(task);
                ASSERT_EQ(multiply ? 'x' : ':', task.op) << "range " << range << ": " << Name(task);
                ASSERT_TRUE(fact.first >= 1 && fact.first <= range && fact.second >= 1 && fact.second <= range)
                    << "range " << range << ": " << Name(task);
                if (multiply)
                    ASSERT_EQ(task.lhs * task.rhs, task.result) << Name(task);
                else
                    ASSERT_EQ(task.lhs, task.rhs * task.result) << Name(task);
            }
        }
    }
}

// Answered three times quickly in this game, a fact leaves the working set
// and comes only as often as any other mastered fact.
TEST(PracticeChoice, AFactAnsweredThreeTimesQuicklyLeavesTheWorkingSet)
{
    struct Case
    {
        const char* what;
        float seconds;
        bool leaves;
    };
    const Case cases[] = {
        {"three quick answers", 4.0f, true},
        {"three answers at the limit", QUICK_SECONDS, true},
        {"three slow answers", QUICK_SECONDS + 0.5f, false},
    };
    for (const Case& c : cases)
    {
        CFactBook book;
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b)
                Master(book, false, a, b);
        book.Add(Outcome(false, 7, 8, OUTCOME_HORSE));
        for (int i = 0; i < 3; ++i)
            book.Add(Outcome(false, 7, 8, OUTCOME_ANSWERED, c.seconds));
        CPracticeRound round;
        round.Begin();
        CPracticeRandom random(5);
        int count = 0;
        for (int i = 0; i < 5000; ++i)
            count += Name(ChoosePracticeTask(book, round, 10, true, random)) == "7x8";
        if (c.leaves)
            EXPECT_LT(count, 5000 / 20) << c.what;
        else
            EXPECT_GT(count, 5000 / 2) << c.what;
    }
}

// A fact whose apple is still falling is not put on a second apple: one
// answer would strike both and count as two quick recalls. Once the apple
// has left, the fact can come again.
TEST(PracticeChoice, AFactStillFallingIsNotDrawnAgain)
{
    struct Case
    {
        const char* what;
        bool beginner; // empty book: the new facts are the working set
    };
    for (const Case& c : {Case{"a fact to practise among mastered ones", false}, Case{"a beginner's new facts", true}})
    {
        CFactBook book;
        if (!c.beginner)
        {
            for (int a = 1; a <= 10; ++a)
                for (int b = 1; b <= 10; ++b)
                    Master(book, false, a, b);
            book.Add(Outcome(false, 7, 8, OUTCOME_HORSE));
        }
        CPracticeRound round;
        round.Begin();
        CPracticeRandom random(21);
        std::deque<std::string> falling; // oldest first
        for (int apple = 0; apple < 200; ++apple)
        {
            const PracticeTask task = Draw(book, round, 10, true, random);
            EXPECT_EQ(falling.end(), std::find(falling.begin(), falling.end(), Name(task)))
                << c.what << ", apple " << apple << ": " << Name(task) << " is falling already";
            falling.push_back(Name(task));
            // Five apples fall at once; the oldest leaves, answered slowly
            // (it stays in the working set).
            if (falling.size() > 5)
            {
                const std::string oldest = falling.front();
                falling.pop_front();
                int a = 0;
                int b = 0;
                ASSERT_EQ(2, std::sscanf(oldest.c_str(), "%dx%d", &a, &b));
                const TaskOutcome outcome = Outcome(false, a, b, OUTCOME_ANSWERED, 15.0f);
                book.Add(outcome);
                round.Left(outcome);
            }
        }
    }
}

TEST(FactBook, OnlyTasksTheGameCanShowAreKept)
{
    struct Case
    {
        TaskOutcome task;
        bool kept;
    };
    const Case cases[] = {
        {TaskOutcome{7, 'x', 8, 56, 10, OUTCOME_ANSWERED, 2.0f}, true},
        {TaskOutcome{56, ':', 7, 8, 10, OUTCOME_HORSE, 0.0f}, true},
        {TaskOutcome{99, 'x', 99, 9801, 99, OUTCOME_FELL, 0.0f}, true},
        {TaskOutcome{57, ':', 7, 8, 10, OUTCOME_ANSWERED, 2.0f}, false},
        {TaskOutcome{0, 'x', 3, 0, 10, OUTCOME_ANSWERED, 2.0f}, false},
        {TaskOutcome{100, 'x', 1, 100, 99, OUTCOME_ANSWERED, 2.0f}, false},
        {TaskOutcome{8, ':', 0, 0, 10, OUTCOME_ANSWERED, 2.0f}, false},
        {TaskOutcome{3, '+', 4, 7, 10, OUTCOME_ANSWERED, 2.0f}, false},
    };
    for (const Case& c : cases)
    {
        CFactBook book;
        EXPECT_EQ(c.kept, book.Add(c.task)) << c.task.lhs << c.task.op << c.task.rhs;
        EXPECT_EQ(c.kept ? 1u : 0u, book.Now()) << c.task.lhs << c.task.op << c.task.rhs;
    }
}

TEST(FactBook, NewFactsComeInTheEasyOrder)
{
    const int expected[] = {1, 2, 5, 10, 3, 9, 4, 6, 7, 8, 11, 12, 13, 99};
    for (int rank = 0; rank < static_cast<int>(sizeof(expected) / sizeof(expected[0])); ++rank)
    {
        const int number = expected[rank] == 99 ? 98 : rank;
        EXPECT_EQ(expected[rank], NumberAtRank(number)) << "place " << number;
        EXPECT_EQ(number, IntroductionRank(expected[rank])) << "number " << expected[rank];
    }
}

} // namespace
