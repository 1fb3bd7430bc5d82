// SPDX-License-Identifier: GPL-3.0-or-later
// The practice mode's choice of the next task, driven as a pure function:
// a fact book judged on a day, this game's round, range, operation and a
// seeded source.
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

// The day every book of these tests is judged on.
constexpr int TODAY = 20000;

TaskOutcome Outcome(bool divide, int a, int b, int kind, float ownSeconds = 2.0f)
{
    TaskOutcome outcome;
    outcome.op = divide ? ':' : 'x';
    outcome.lhs = divide ? a * b : a;
    outcome.rhs = divide ? a : b;
    outcome.result = divide ? b : a * b;
    outcome.kind = kind;
    outcome.seconds = kind == OUTCOME_ANSWERED ? ownSeconds + 5.0f : 0.0f;
    outcome.ownSeconds = kind == OUTCOME_ANSWERED ? ownSeconds : -1.0f;
    return outcome;
}

// Quick answers the day before the book's day and on it: sure, not due for
// a week.
void Master(CFactBook& book, bool divide, int a, int b)
{
    book.Add(Outcome(divide, a, b, OUTCOME_ANSWERED), book.Today() - 1);
    book.Add(Outcome(divide, a, b, OUTCOME_ANSWERED), book.Today() - 1);
    book.Add(Outcome(divide, a, b, OUTCOME_ANSWERED), book.Today());
}

void MasterTables(CFactBook& book, bool divide)
{
    for (int a = 1; a <= 10; ++a)
        for (int b = 1; b <= 10; ++b)
            Master(book, divide, a, b);
}

// A new book judged today.
CFactBook& FreshBook(CFactBook& book)
{
    book.Clear();
    book.SetToday(TODAY);
    return book;
}

// Facts of the pool being learnt: the working set without its new facts.
int Learning(const CFactBook& book, int range, bool divide)
{
    int count = 0;
    for (int a = 1; a <= range; ++a)
        for (int b = 1; b <= range; ++b)
        {
            count += PracticeRoleOf(book.Memory(divide, a, b), book.Today()) == ROLE_WORKING;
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

// Chooses the next task the way the game does; the test fails when there is none.
PracticeTask Choose(const CFactBook& book, const CPracticeRound& round, int range, bool multiply,
                    CPracticeRandom& random)
{
    PracticeTask task;
    EXPECT_TRUE(ChoosePracticeTask(book, round, range, multiply, random, task)) << "no task could be chosen";
    return task;
}

// Chooses the next task and puts it on a falling apple.
PracticeTask Draw(const CFactBook& book, CPracticeRound& round, int range, bool multiply, CPracticeRandom& random)
{
    const PracticeTask task = Choose(book, round, range, multiply, random);
    round.Drawn(task);
    return task;
}

// The apple of task leaves the game with kind: in the book today and in the round.
void Leave(CFactBook& book, CPracticeRound& round, const PracticeTask& task, int kind, float ownSeconds = 2.0f)
{
    const std::pair<int, int> fact = FactOf(task);
    const TaskOutcome outcome = Outcome(task.op == ':', fact.first, fact.second, kind, ownSeconds);
    book.Add(outcome, TODAY);
    round.Left(outcome);
}

// The round's success set by apples of the other operation leaving: struck
// of them struck, the rest missed (those misses never come back in play).
void SetSuccess(CPracticeRound& round, bool multiply, int struck, int missed)
{
    for (int i = 0; i < struck + missed; ++i)
        round.Left(Outcome(multiply, 9, 9, i < struck ? OUTCOME_ANSWERED : OUTCOME_HORSE));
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
    CFactBook book;
    for (const Case& c : cases)
    {
        for (std::uint64_t seed = 1; seed <= 50; ++seed)
        {
            FreshBook(book);
            MasterTables(book, !c.multiply);
            CPracticeRound round;
            round.Begin();
            CPracticeRandom random(seed);
            for (int i = 0; i < 5; ++i)
                Leave(book, round, Draw(book, round, c.range, c.multiply, random), OUTCOME_ANSWERED);
            for (const auto& fact : c.missed)
            {
                const TaskOutcome miss = Outcome(!c.multiply, fact.first, fact.second, OUTCOME_HORSE);
                book.Add(miss, TODAY);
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
    FreshBook(book);
    CPracticeRound round;
    round.Begin();
    CPracticeRandom random(3);
    const TaskOutcome miss = Outcome(false, 7, 8, OUTCOME_FELL);
    book.Add(miss, TODAY);
    round.Missed(miss);
    for (int i = 0; i < 2; ++i)
    {
        const PracticeTask task = Draw(book, round, 10, true, random);
        EXPECT_FALSE(task.repeat) << "apple " << i;
        Leave(book, round, task, OUTCOME_ANSWERED);
    }
    const PracticeTask third = Draw(book, round, 10, true, random);
    EXPECT_TRUE(third.repeat);
    EXPECT_EQ("7x8", Name(third));
    Leave(book, round, third, OUTCOME_ANSWERED);

    // Missed in multiplication, then F12: the division game never shows it.
    const TaskOutcome other = Outcome(false, 6, 9, OUTCOME_HORSE);
    book.Add(other, TODAY);
    round.Missed(other);
    for (int i = 0; i < 20; ++i)
    {
        const PracticeTask task = Draw(book, round, 10, false, random);
        EXPECT_EQ(':', task.op) << "apple " << i;
        EXPECT_FALSE(task.repeat) << "apple " << i << ": " << Name(task);
        Leave(book, round, task, OUTCOME_ANSWERED);
    }
    EXPECT_EQ(0, round.WaitingCount()) << "an overdue miss of another operation is dropped";
}

// Three facts to practise among 97 known ones: the share of known facts
// follows how the child does lately, nine to one while it strikes fewer
// than the band, one to one otherwise. Known facts that are not due come
// only below the band, as easy successes; otherwise they need no apple.
TEST(PracticeChoice, KnownFactsTakeTheirShareByHowTheChildDoes)
{
    struct Case
    {
        const char* what;
        bool multiply;
        bool due;   // the known facts are due again
        int struck; // of the latest apples that left
        int missed;
        int knownPercent;
    };
    const Case cases[] = {
        {"no apple left yet", true, true, 0, 0, KNOWN_SHARE_PERCENT},
        {"in the band (17 of 20)", true, true, 17, 3, KNOWN_SHARE_PERCENT},
        {"below the band (12 of 20)", true, true, 12, 8, KNOWN_SHARE_BELOW_PERCENT},
        {"above the band (20 of 20)", false, true, 20, 0, KNOWN_SHARE_PERCENT},
        {"too few apples to tell", false, true, 2, 6, KNOWN_SHARE_PERCENT},
        {"not due, in the band", true, false, 17, 3, 0},
        {"not due, below the band", false, false, 12, 8, KNOWN_SHARE_BELOW_PERCENT},
    };
    CFactBook book;
    for (const Case& c : cases)
    {
        FreshBook(book);
        const std::set<std::pair<int, int>> practice{{7, 8}, {6, 9}, {4, 7}};
        if (c.due)
        {
            // Sure two weeks ago: due again since.
            book.SetToday(TODAY - 14);
            MasterTables(book, !c.multiply);
            book.SetToday(TODAY);
        }
        else
        {
            MasterTables(book, !c.multiply);
        }
        // Missed twice: to practise.
        for (const auto& fact : practice)
            for (int miss = 0; miss < 2; ++miss)
                book.Add(Outcome(!c.multiply, fact.first, fact.second, OUTCOME_HORSE), TODAY);
        CPracticeRound round;
        round.Begin();
        SetSuccess(round, c.multiply, c.struck, c.missed);
        CPracticeRandom random(2026);
        int practiced = 0;
        const int draws = 10000;
        for (int i = 0; i < draws; ++i)
            if (practice.count(FactOf(Choose(book, round, 10, c.multiply, random))) > 0)
                ++practiced;
        const double known = 1.0 - static_cast<double>(practiced) / draws;
        EXPECT_NEAR(c.knownPercent / 100.0, known, 0.02) << c.what;
    }
}

// Review takes the due facts first, the one the child is least likely to
// recall first, then the known facts met least recently; a fact met within
// the last few apples waits.
TEST(PracticeChoice, ReviewTakesTheLowestChanceOfRecallFirstThenTheLeastRecentlyMet)
{
    CFactBook book;
    FreshBook(book);
    // Answered quickly once, 20, 6 and 3 days ago: the longer ago, the
    // lower the chance of recall now, all below 90 %.
    book.Add(Outcome(false, 4, 4, OUTCOME_ANSWERED), TODAY - 6);
    book.Add(Outcome(false, 3, 3, OUTCOME_ANSWERED), TODAY - 20);
    book.Add(Outcome(false, 6, 6, OUTCOME_ANSWERED), TODAY - 3);
    // Every other fact sure and not due, 2 x 2 first (met least recently).
    Master(book, false, 2, 2);
    for (int a = 1; a <= 10; ++a)
        for (int b = 1; b <= 10; ++b)
            if (!book.Memory(false, a, b).seen)
                Master(book, false, a, b);
    for (const char* fact : {"3x3", "4x4", "6x6"})
    {
        const int n = fact[0] - '0';
        EXPECT_EQ(ROLE_DUE, PracticeRoleOf(book.Memory(false, n, n), TODAY)) << fact;
    }

    CPracticeRound round;
    round.Begin();
    CPracticeRandom random(8);
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i)
    {
        const PracticeTask task = Draw(book, round, 10, true, random);
        order.push_back(Name(task));
        Leave(book, round, task, OUTCOME_ANSWERED);
    }
    EXPECT_EQ((std::vector<std::string>{"3x3", "4x4", "6x6", "2x2"}), order);

    // A fact just met waits REVIEW_GAP apples before it comes again.
    std::deque<std::string> latest;
    for (int i = 0; i < 300; ++i)
    {
        const PracticeTask task = Draw(book, round, 10, true, random);
        EXPECT_EQ(latest.end(), std::find(latest.begin(), latest.end(), Name(task)))
            << Name(task) << " came again within " << REVIEW_GAP << " apples";
        latest.push_back(Name(task));
        if (static_cast<int>(latest.size()) > REVIEW_GAP)
            latest.pop_front();
        Leave(book, round, task, OUTCOME_ANSWERED);
    }
}

// A child back after a while: while many facts are due, review takes the
// apples and no new fact comes; once few are due, new ones come again.
TEST(PracticeChoice, NewFactsWaitWhileManyFactsAreDue)
{
    struct Case
    {
        const char* what;
        int due;
        bool newFacts;
    };
    const Case cases[] = {
        {"nothing due", 0, true},
        {"a few due", REVIEW_ROOM - 1, true},
        {"as many as the room", REVIEW_ROOM, false},
        {"forty due after a holiday", 40, false},
    };
    CFactBook book;
    for (const Case& c : cases)
    {
        FreshBook(book);
        // The tables of 1 and 2 met: the first ones due (answered a month
        // ago), the others known (answered today).
        int met = 0;
        for (int a : {1, 2, 5, 10})
            for (int b = 1; b <= 10; ++b)
                book.Add(Outcome(false, a, b, OUTCOME_ANSWERED), met++ < c.due ? TODAY - 30 : TODAY);
        CPracticeRound round;
        round.Begin();
        SetSuccess(round, true, 17, 3);
        CPracticeRandom random(9);
        int fresh = 0;
        for (int i = 0; i < 500; ++i)
        {
            const PracticeTask task = Choose(book, round, 10, true, random);
            fresh += !book.Memory(false, FactOf(task).first, FactOf(task).second).seen;
        }
        EXPECT_EQ(c.newFacts, fresh > 0) << c.what << ": " << fresh << " new facts in 500 choices";
    }
}

// A beginner who answers everything quickly, and ones who miss: the tables
// 1, 2, 5 and 10 come first, and never more facts are being learnt at once
// than the working set holds.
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
    CFactBook book;
    for (const Case& c : cases)
    {
        FreshBook(book);
        CPracticeRound round;
        round.Begin();
        CPracticeRandom random(11);
        std::vector<std::pair<int, int>> firstSeen;
        std::set<std::pair<int, int>> seen;
        for (int apple = 1; apple <= 300; ++apple)
        {
            const int setSize = WorkingSetSize(round.RecentSuccess());
            const int learningBefore = Learning(book, c.range, !c.multiply);
            const PracticeTask task = Draw(book, round, c.range, c.multiply, random);
            const std::pair<int, int> fact = FactOf(task);
            if (seen.insert(fact).second)
            {
                firstSeen.push_back(fact);
                ASSERT_LT(learningBefore, setSize) << c.what << ", apple " << apple << ": a new fact came in";
            }
            const bool miss = c.missEvery > 0 && apple % c.missEvery == 0;
            Leave(book, round, task, miss ? OUTCOME_HORSE : OUTCOME_ANSWERED);
            // Without misses no known fact falls back: never more than the set.
            if (c.missEvery == 0)
            {
                ASSERT_LE(Learning(book, c.range, !c.multiply), WORKING_SET_ABOVE) << c.what << ", apple " << apple;
            }
        }
        // The first working set.
        ASSERT_GE(firstSeen.size(), 3u) << c.what;
        for (std::size_t i = 0; i < std::min<std::size_t>(WORKING_SET_SIZE, firstSeen.size()); ++i)
            EXPECT_TRUE(easy.count(firstSeen[i].first) > 0 && easy.count(firstSeen[i].second) > 0)
                << c.what << ": new fact " << i << " is " << firstSeen[i].first << ", " << firstSeen[i].second;
    }
}

// With nothing known yet, the first eight facts are those of 1, 2 and 5
// among themselves, each with its reverse.
TEST(PracticeChoice, TheFirstWorkingSetIsTheEasiestEightFacts)
{
    const std::set<std::pair<int, int>> expected{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 5}, {5, 1}, {2, 5}, {5, 2}};
    CFactBook book;
    for (int range : {10, 20, 99})
    {
        for (bool multiply : {true, false})
        {
            FreshBook(book);
            CPracticeRound round;
            round.Begin();
            CPracticeRandom random(1);
            std::set<std::pair<int, int>> drawn;
            for (int i = 0; i < 1000; ++i)
                drawn.insert(FactOf(Choose(book, round, range, multiply, random)));
            EXPECT_EQ(expected, drawn) << "range " << range << (multiply ? ", x" : ", :");
        }
    }
}

// Whatever the book holds, a task belongs to the range and operation played,
// and a division always comes out whole.
TEST(PracticeChoice, RangeAndOperationAreAlwaysRespected)
{
    // A book of every state in every range: facts of both operations up to
    // 99, over two weeks.
    CFactBook book;
    FreshBook(book);
    CPracticeRandom fill(77);
    for (int i = 0; i < 30000; ++i)
    {
        const bool divide = fill.Below(2) == 0;
        const int a = static_cast<int>(fill.Below(99)) + 1;
        const int b = static_cast<int>(fill.Below(99)) + 1;
        book.Add(Outcome(divide, a, b, fill.Below(3) == 0 ? OUTCOME_HORSE : OUTCOME_ANSWERED,
                         static_cast<float>(fill.Below(8))),
                 TODAY - 14 + i / 2000);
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
                round.Left(Outcome(!multiply, fact.first, fact.second, OUTCOME_ANSWERED));
            }
        }
    }
}

// A fact leaves the working set once the model expects the child to recall
// it tomorrow: answered on its first apple, quickly or slowly (a slow child
// moves on too), or a sure fact answered again after a miss. Missed last,
// or answered only off the screen after a miss in the same game, it stays.
TEST(PracticeChoice, AFactLeavesTheWorkingSetOnceItLastsUntilTomorrow)
{
    struct Case
    {
        const char* what;
        bool sureBefore;
        std::vector<std::pair<int, float>> apples; // kind and own seconds, in this game
        bool leaves;
    };
    const Case cases[] = {
        {"answered quickly on its first apple", false, {{OUTCOME_ANSWERED, 2.0f}}, true},
        {"answered at the quick limit", false, {{OUTCOME_ANSWERED, OWN_QUICK_SECONDS}}, true},
        {"answered slowly on its first apple", false, {{OUTCOME_ANSWERED, 6.0f}}, true},
        {"answered slowly three times", false,
         {{OUTCOME_ANSWERED, 6.0f}, {OUTCOME_ANSWERED, 5.5f}, {OUTCOME_ANSWERED, 6.0f}}, true},
        {"missed", false, {{OUTCOME_HORSE, 0.0f}}, false},
        {"missed, then answered off the screen", false, {{OUTCOME_HORSE, 0.0f}, {OUTCOME_ANSWERED, 2.0f}}, false},
        {"sure, missed, then answered", true, {{OUTCOME_FELL, 0.0f}, {OUTCOME_ANSWERED, 2.0f}}, true},
    };
    CFactBook book;
    for (const Case& c : cases)
    {
        FreshBook(book);
        MasterTables(book, false);
        if (!c.sureBefore)
        {
            // 7 x 8 never met, everything else sure.
            CFactBook other;
            FreshBook(other);
            for (int a = 1; a <= 10; ++a)
                for (int b = 1; b <= 10; ++b)
                    if (a != 7 || b != 8)
                        Master(other, false, a, b);
            book = other;
        }
        for (const auto& apple : c.apples)
            book.Add(Outcome(false, 7, 8, apple.first, apple.second), TODAY);
        EXPECT_EQ(c.leaves, PracticeRoleOf(book.Memory(false, 7, 8), TODAY) != ROLE_WORKING) << c.what;
        CPracticeRound round;
        round.Begin();
        CPracticeRandom random(5);
        int count = 0;
        for (int i = 0; i < 5000; ++i)
            count += Name(Choose(book, round, 10, true, random)) == "7x8";
        if (c.leaves)
            EXPECT_EQ(0, count) << c.what << ": it was met just now and is not due";
        else
            EXPECT_GT(count, 5000 / 5) << c.what;
    }
}

// One answer strikes every apple with its result: no two falling apples ever
// share one, a returning miss included. When every fact that could come
// shares its result with a falling apple, no task is chosen.
TEST(PracticeChoice, NoTwoFallingApplesShareAResult)
{
    struct Case
    {
        const char* what;
        int range;
        bool multiply;
        bool known;      // every fact of the tables mastered
        int falling;     // apples falling at once
        int missEvery;   // the oldest apple is missed every so many apples (0: never)
        int mostNone;    // times no task may come (every fact's result falling)
    };
    // A beginner's first facts have only five results (1, 2, 4, 5, 10):
    // with more apples falling, the next one waits.
    const Case cases[] = {
        {"a beginner, x 10", 10, true, false, 8, 0, 400},
        {"everything known, x 10", 10, true, true, 12, 0, 0},
        {"division, results 1 to 10 only", 10, false, true, 9, 0, 0},
        {"division with misses coming back", 10, false, true, 8, 3, 0},
        {"multiplication with misses coming back", 10, true, true, 12, 2, 0},
        {"range 20", 20, false, false, 12, 4, 400},
    };
    CFactBook book;
    for (const Case& c : cases)
    {
        FreshBook(book);
        if (c.known)
            MasterTables(book, !c.multiply);
        CPracticeRound round;
        round.Begin();
        CPracticeRandom random(21);
        std::deque<PracticeTask> falling; // oldest first
        int none = 0;
        for (int apple = 0; apple < 400; ++apple)
        {
            PracticeTask task;
            const bool chosen = ChoosePracticeTask(book, round, c.range, c.multiply, random, task);
            if (!chosen)
            {
                ++none;
                ASSERT_FALSE(falling.empty()) << c.what << ": no task with nothing falling";
            }
            else
            {
                for (const PracticeTask& other : falling)
                    ASSERT_NE(other.result, task.result)
                        << c.what << ", apple " << apple << ": " << Name(task) << " has the result of " << Name(other);
                round.Drawn(task);
                falling.push_back(task);
            }
            // The oldest apple leaves once the screen holds enough of them.
            if (static_cast<int>(falling.size()) >= c.falling || (!chosen && !falling.empty()))
            {
                const bool miss = c.missEvery > 0 && apple % c.missEvery == 0;
                Leave(book, round, falling.front(), miss ? OUTCOME_FELL : OUTCOME_ANSWERED, 6.0f);
                falling.pop_front();
            }
        }
        EXPECT_LE(none, c.mostNone) << c.what;
    }

    // Division up to 10 has ten results: with ten apples falling, none more.
    FreshBook(book);
    MasterTables(book, true);
    CPracticeRound round;
    round.Begin();
    CPracticeRandom random(4);
    std::set<int> results;
    for (int i = 0; i < 10; ++i)
        results.insert(Draw(book, round, 10, false, random).result);
    EXPECT_EQ(10u, results.size());
    PracticeTask task;
    EXPECT_FALSE(ChoosePracticeTask(book, round, 10, false, random, task));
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
        EXPECT_EQ(c.kept, book.Add(c.task, TODAY)) << c.task.lhs << c.task.op << c.task.rhs;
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
