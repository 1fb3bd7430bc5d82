// SPDX-License-Identifier: GPL-3.0-or-later
// How the memory model judges each fact of the Lernstand page and of
// practice mode: the grade of every apple, the model's stability and chance
// of recall, and the state it gives on a day, as tables of outcome sequences
// (oldest first, with the calendar days and games they came in).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "learning/CalendarDay.h"
#include "learning/FactMemory.h"
#include "learning/FactState.h"
#include "learning/MemoryModel.h"

namespace
{

// Noon of a local calendar day, counted from 1 March 2026.
long long Noon(int day, int hour = 12, int minute = 0)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 1 + day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&local));
}

// A compact history. Each step is one apple of the current game:
//   "a2.5"  answered, the child's own time 2.5 s (the apple was on its way
//           ten seconds longer)
//   "w2"    answered in 2 s, after answers that struck nothing while the
//           task could be read
//   "o12"   answered in an older game: 12 s from appearing, no own time
//   "a"     answered, no seconds stored at all
//   "s2"    answered in 2 s, but the answer struck another fact too
//   "h"     reached a horse, "f" fell out
//   "|"     a game on the next calendar day; "+6" six days later
//   "#"     another game on the same day
//   "P"     the games from here on are played in practice mode
struct History
{
    std::vector<TaskOutcome> apples;
    FactGames games;
};

History HistoryOf(const std::vector<std::string>& steps)
{
    History history;
    int day = 0;
    long long game = 1;
    bool practice = false;
    for (const std::string& step : steps)
    {
        if (step == "|" || step[0] == '+')
        {
            day += step == "|" ? 1 : std::stoi(step.substr(1));
            ++game;
            continue;
        }
        if (step == "#")
        {
            ++game;
            continue;
        }
        if (step == "P")
        {
            practice = true;
            continue;
        }
        TaskOutcome outcome;
        const float number = step.size() > 1 ? std::stof(step.substr(1)) : -1.0f;
        switch (step[0])
        {
        case 'a':
        case 'w':
        case 's':
            outcome.seconds = number < 0.0f ? -1.0f : number + 10.0f;
            outcome.ownSeconds = number;
            outcome.afterWrongAnswer = step[0] == 'w';
            outcome.sharedAnswer = step[0] == 's';
            break;
        case 'o':
            outcome.seconds = number;
            break;
        default:
            outcome.kind = step[0] == 'h' ? OUTCOME_HORSE : OUTCOME_FELL;
            outcome.seconds = 0.0f;
        }
        history.apples.push_back(outcome);
        // Games of one day start a minute apart, all around noon.
        history.games.Add(Noon(day, 12, static_cast<int>(game % 60)), game, practice);
    }
    return history;
}

int LastDay(const std::vector<std::string>& steps)
{
    int day = 0;
    for (const std::string& step : steps)
        day += step == "|" ? 1 : (step[0] == '+' ? std::stoi(step.substr(1)) : 0);
    return day;
}

FactMemory MemoryOf(const std::vector<std::string>& steps)
{
    const History history = HistoryOf(steps);
    return FactMemoryOf(history.apples, history.games, Noon(LastDay(steps) + 1000));
}

FactState StateOf(const std::vector<std::string>& steps, int judgedDaysLater)
{
    const History history = HistoryOf(steps);
    return ComputeFactState(history.apples, history.games, Noon(LastDay(steps) + judgedDaysLater, 18));
}

// ---------------------------------------------------------------- the model

// The forgetting curve of FSRS-6: 90 % after exactly the stability, a power
// law beyond, the same shape whatever the stability.
TEST(MemoryModel, RecallIsNinetyPercentAfterTheStabilityAndFallsSlowlyBeyond)
{
    for (double stability : {0.212, 1.0, 2.3065, 7.0, 30.0, 365.0})
    {
        EXPECT_NEAR(1.0, RecallAfter(0.0, stability), 1e-12) << stability;
        EXPECT_NEAR(0.9, RecallAfter(stability, stability), 1e-9) << stability;
        EXPECT_GT(RecallAfter(stability / 2, stability), 0.9) << stability;
        EXPECT_LT(RecallAfter(stability * 2, stability), 0.9) << stability;
        EXPECT_GT(RecallAfter(stability * 2, stability), RecallAfter(stability * 3, stability)) << stability;
    }
    EXPECT_EQ(0.0, RecallAfter(3.0, 0.0)) << "nothing learnt, nothing recalled";
}

// The first grade sets the published starting points; a grade on a later
// day moves them as the published model does.
TEST(MemoryModel, GradesMoveStabilityAndDifficultyAsTheModelSays)
{
    EXPECT_NEAR(0.212, InitialStability(GRADE_AGAIN), 1e-9);
    EXPECT_NEAR(1.2931, InitialStability(GRADE_HARD), 1e-9);
    EXPECT_NEAR(2.3065, InitialStability(GRADE_GOOD), 1e-9);
    EXPECT_GT(InitialDifficulty(GRADE_AGAIN), InitialDifficulty(GRADE_HARD));
    EXPECT_GT(InitialDifficulty(GRADE_HARD), InitialDifficulty(GRADE_GOOD));

    struct Case
    {
        const char* what;
        double difficulty;
        double stability;
        double days;
    };
    const Case cases[] = {
        {"an easy fact, reviewed when due", 2.0, 2.3, 2.3},
        {"an easy fact, reviewed the next day", 2.0, 2.3, 1.0},
        {"a hard fact, reviewed late", 9.0, 5.0, 20.0},
        {"a long-kept fact", 5.0, 60.0, 60.0},
    };
    for (const Case& c : cases)
    {
        const double recall = RecallAfter(c.days, c.stability);
        const double good = NextStability(c.difficulty, c.stability, recall, GRADE_GOOD);
        const double hard = NextStability(c.difficulty, c.stability, recall, GRADE_HARD);
        const double again = NextStability(c.difficulty, c.stability, recall, GRADE_AGAIN);
        EXPECT_GT(good, hard) << c.what << ": a quick answer counts more than a slow one";
        EXPECT_GT(hard, c.stability) << c.what << ": a slow right answer still makes it last longer";
        EXPECT_LT(again, c.stability) << c.what << ": a lapse makes it last shorter";
        EXPECT_GT(NextDifficulty(c.difficulty, GRADE_AGAIN), NextDifficulty(c.difficulty, GRADE_GOOD)) << c.what;
    }
    // Spacing: the same recall after a longer pause helps more.
    EXPECT_GT(NextStability(5.0, 4.0, RecallAfter(8.0, 4.0), GRADE_GOOD),
              NextStability(5.0, 4.0, RecallAfter(1.0, 4.0), GRADE_GOOD));
    // On the same day a recall never lowers the stability, a lapse does.
    for (FactGrade grade : {GRADE_HARD, GRADE_GOOD})
        EXPECT_GE(SameDayStability(3.0, grade), 3.0) << grade;
    EXPECT_LT(SameDayStability(3.0, GRADE_AGAIN), 3.0);
}

// ---------------------------------------------------------------- the child's scale

// Reviews drawn from a child whose memories last trueFactor *
// S^truePower days where the model's average lasts S: at each pause, the
// share recalled is what that child recalls.
std::vector<RecallTest> ReviewsOfAChild(double trueFactor, int perPause, double truePower = 1.0)
{
    std::vector<RecallTest> tests;
    for (float stability : {1.3f, 2.3f, 7.0f, 20.0f})
        for (float days : {1.0f, 2.0f, 4.0f, 8.0f})
        {
            const double recall = RecallAfter(days, trueFactor * std::pow(stability, truePower));
            const int recalled = static_cast<int>(std::lround(recall * perPause));
            for (int i = 0; i < perPause; ++i)
                tests.push_back(RecallTest{days, stability, i < recalled});
        }
    return tests;
}

// The fitted scale against the child the reviews came from: how long a
// fresh memory (the model's 2.3 days) and a grown one (20 days) last for
// it, as shares of the model's average.
TEST(RecallScale, FitsHowLongTheChildsMemoriesLast)
{
    struct Case
    {
        const char* what;
        std::vector<RecallTest> tests;
        double freshLow, freshHigh;
        double grownLow, grownHigh;
    };
    const Case cases[] = {
        {"no reviews: the published average", {}, 1.0, 1.0, 1.0, 1.0},
        {"a child like the average", ReviewsOfAChild(1.0, 50), 0.85, 1.15, 0.8, 1.25},
        {"a child who forgets three times as fast", ReviewsOfAChild(1.0 / 3.0, 50), 0.28, 0.40, 0.28, 0.40},
        {"a child who keeps twice as long", ReviewsOfAChild(2.0, 50), 1.6, 2.4, 1.6, 2.4},
        // Its fresh memories last as long as the average's, but a review
        // makes them grow less: by 20 days of the model, it keeps 8.4.
        {"a child whose memories grow less", ReviewsOfAChild(std::pow(2.3, 0.4), 50, 0.6), 0.85, 1.15, 0.32,
         0.52},
        // Two reviews alone move it little from the average.
        {"two reviews, both forgotten", {RecallTest{1.0f, 2.3f, false}, RecallTest{2.0f, 2.3f, false}}, 0.2, 1.0,
         0.1, 1.0},
        {"every review forgotten: the least", std::vector<RecallTest>(400, RecallTest{1.0f, 2.3f, false}), 0.0,
         RECALL_SCALE_MIN * 1.1, 0.0, 0.1},
    };
    for (const Case& c : cases)
    {
        const RecallScale scale = FitRecallScale(c.tests);
        const double fresh = scale.Stability(2.3) / 2.3;
        const double grown = scale.Stability(20.0) / 20.0;
        EXPECT_GE(fresh, c.freshLow) << c.what;
        EXPECT_LE(fresh, c.freshHigh) << c.what;
        EXPECT_GE(grown, c.grownLow) << c.what;
        EXPECT_LE(grown, c.grownHigh) << c.what;
    }
}

// "sicher" is judged at the low end of what the reviews allow: without
// reviews, or with few, well below the likeliest stability (the more so the
// further a memory lies from those reviewed); with many, close to it.
TEST(RecallScale, TheSureStabilityNarrowsWithEvidence)
{
    struct Case
    {
        const char* what;
        std::vector<RecallTest> tests;
        double stability;
        double low, high; // the sure stability as a share of the likeliest
    };
    const std::vector<RecallTest> few = {RecallTest{1.0f, 2.3f, true}, RecallTest{2.0f, 2.3f, true},
                                         RecallTest{1.0f, 4.0f, true}};
    const Case cases[] = {
        {"no reviews, a fresh memory", {}, 2.3, 0.1, 0.25},
        {"no reviews, a grown one", {}, 30.0, 0.02, 0.12},
        {"three quick reviews", few, 30.0, 0.02, 0.3},
        {"800 reviews, a reviewed stability", ReviewsOfAChild(1.0, 50), 7.0, 0.6, 1.0},
        {"800 reviews, a grown one", ReviewsOfAChild(1.0, 50), 30.0, 0.4, 1.0},
    };
    for (const Case& c : cases)
    {
        const RecallScale scale = FitRecallScale(c.tests);
        const double share = scale.SureStability(c.stability) / scale.Stability(c.stability);
        EXPECT_GE(share, c.low) << c.what;
        EXPECT_LE(share, c.high) << c.what;
    }
    // Three quick reviews a day or two apart say nothing about a week: the
    // likeliest scale may rise above the average, the sure one stays below.
    const RecallScale scale = FitRecallScale(few);
    EXPECT_LT(scale.SureStability(30.0), 30.0) << "got " << scale.SureStability(30.0);
}

// The scale is fitted to the facts a child learns in the game: reviews of
// facts it answered quickly before, answered quickly again or slowly. A
// fact it knew at its first apple keeps the model's average whatever the
// scale; a child who is never quick gives no reviews.
TEST(RecallScale, OnlyWhatTheChildLearntHereCountsAndIsScaled)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> steps;
        std::size_t reviews;
        bool knownAtFirst;
    };
    const Case cases[] = {
        {"learnt: slow, then quick, then slow two days on", {"a6", "|", "a2", "+2", "a6"}, 1, false},
        {"learnt: quick on three later days", {"h", "|", "a2", "|", "a2", "|", "a2"}, 2, false},
        {"a miss is no review here", {"a6", "|", "a2", "|", "h"}, 0, false},
        {"known at its first apple", {"a2", "|", "a2", "|", "a2"}, 0, true},
        {"never quick", {"a6", "|", "a6", "|", "a6"}, 0, false},
    };
    for (const Case& c : cases)
    {
        const History history = HistoryOf(c.steps);
        std::vector<RecallTest> tests;
        const FactMemory memory = FactMemoryOf(history.apples, history.games, Noon(1000), &tests);
        EXPECT_EQ(c.reviews, tests.size()) << c.what;
        EXPECT_EQ(c.knownAtFirst, memory.knownAtFirst) << c.what;
        const int day = CalendarDay(Noon(LastDay(c.steps) + 2));
        if (c.knownAtFirst)
        {
            EXPECT_EQ(memory.Recall(day, 1.0), memory.Recall(day, 0.2)) << c.what;
        }
        else
        {
            EXPECT_LT(memory.Recall(day, 0.2), memory.Recall(day, 1.0)) << c.what;
        }
    }
}

// ---------------------------------------------------------------- grading

TEST(FactMemory, EachApplesGrade)
{
    struct Case
    {
        const char* what;
        std::string step;
        bool copied;
        bool evidence;
        FactGrade grade;
    };
    const Case cases[] = {
        {"reached a horse: forgotten", "h", false, true, GRADE_AGAIN},
        {"fell out: forgotten", "f", false, true, GRADE_AGAIN},
        {"quick: recalled", "a2", false, true, GRADE_GOOD},
        {"at the quick limit", "a4", false, true, GRADE_GOOD},
        {"just over it: recalled with effort", "a4.1", false, true, GRADE_HARD},
        {"slow: recalled with effort", "a6", false, true, GRADE_HARD},
        {"a quick hit after answers that struck nothing", "w1.5", false, true, GRADE_HARD},
        {"older games: quick within 10 s of appearing", "o9", false, true, GRADE_GOOD},
        {"older games: later", "o10.5", false, true, GRADE_HARD},
        {"no seconds stored", "a", false, true, GRADE_HARD},
        {"shared by two facts: no evidence", "s2", false, false, GRADE_AGAIN},
        {"after the solved task was shown: no evidence", "a2", true, false, GRADE_AGAIN},
        {"a miss is evidence even after the solved task", "h", true, true, GRADE_AGAIN},
    };
    for (const Case& c : cases)
    {
        const TaskOutcome outcome = HistoryOf({c.step}).apples.front();
        FactGrade grade = GRADE_AGAIN;
        const bool evidence = GradeApple(outcome, c.copied, grade);
        EXPECT_EQ(c.evidence, evidence) << c.what;
        if (c.evidence && evidence)
        {
            EXPECT_EQ(c.grade, grade) << c.what << ": expected grade " << c.grade << ", got " << grade;
        }
    }
}

// An answer in a practice game after the fact's solved task stood on the
// screen tells nothing of memory: the child may read it off. Only the same
// fact and the same game count; the normal game shows no solved tasks.
TEST(FactMemory, AnAnswerAfterTheSolvedTaskInTheSameGameIsNoEvidence)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> steps;
        int evidence;
    };
    const Case cases[] = {
        {"practice: missed, then answered in the same game", {"P", "h", "a2", "a2"}, 1},
        {"practice: missed twice in one game", {"P", "h", "a2", "h", "a2"}, 2},
        {"practice: answered again in the next game", {"P", "h", "a2", "#", "a2"}, 2},
        {"normal game: no solved task, every answer counts", {"h", "a2", "a2"}, 3},
    };
    for (const Case& c : cases)
    {
        const FactMemory memory = MemoryOf(c.steps);
        EXPECT_EQ(c.evidence, memory.evidence) << c.what;
        EXPECT_FALSE(memory.latestMissed) << c.what;
    }
}

// ---------------------------------------------------------------- states

TEST(FactState, TableOfCases)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> steps;
        int judgedDaysLater; // the day judged, after the day of the last step
        FactState expected;
    };
    const Case cases[] = {
        {"never asked", {}, 0, FACT_UNSEEN},
        {"answered once, quickly", {"a3"}, 0, FACT_LEARNING},
        {"reached a horse once", {"h"}, 0, FACT_PRACTICE},
        {"fell out once", {"f"}, 0, FACT_PRACTICE},
        {"a miss is practice however long ago", {"h"}, 40, FACT_PRACTICE},
        // A week's memory needs answers on more than one day.
        {"quick answers on one afternoon only", {"a2", "a2", "a2", "a2"}, 0, FACT_LEARNING},
        {"quick on two days", {"a2", "|", "a2"}, 0, FACT_MASTERED},
        {"quick on two days, a day later", {"a2", "|", "a2"}, 1, FACT_LEARNING},
        {"quick on three days, a day later", {"a2", "|", "a2", "|", "a2"}, 1, FACT_MASTERED},
        {"quick on two days a week apart", {"a2", "+7", "a2"}, 3, FACT_MASTERED},
        // Due: its chance of recall has fallen below 90 %.
        {"one quick answer, three days later", {"a2"}, 3, FACT_DUE},
        {"one quick answer, two days later", {"a2"}, 2, FACT_LEARNING},
        {"one quick answer, the next day", {"a2"}, 1, FACT_LEARNING},
        {"sure, a month later", {"a2", "|", "a2", "|", "a2"}, 30, FACT_DUE},
        {"sure, after a year still due, not forgotten", {"a2", "|", "a2", "|", "a2"}, 365, FACT_DUE},
        // Slow but right answers make a fact last, more slowly.
        {"slow on two days", {"a6", "|", "a6"}, 0, FACT_LEARNING},
        {"slow on every second day for a week", {"a6", "+2", "a6", "+2", "a6", "+4", "a6"}, 0, FACT_MASTERED},
        // Guesses and copies.
        {"quick hits after wrong answers on two days", {"w2", "|", "w2"}, 0, FACT_LEARNING},
        {"shared answers alone tell nothing", {"s2", "|", "s2", "s2"}, 0, FACT_LEARNING},
        {"a sure fact missed in practice, then copied off the screen", {"a2", "|", "a2", "|", "P", "h", "a2"}, 1,
         FACT_LEARNING},
        {"the same, a week away and missed twice in one game",
         {"a2", "|", "a2", "|", "a2", "+7", "P", "h", "a2", "h", "a2"}, 1, FACT_DUE},
        // A lapse costs more than it seems: the 4 x 10 of the sample record.
        {"sure, missed once, then answered on two days", {"a2", "|", "a2", "+2", "a2", "|", "h", "|", "a2", "|", "a2"},
         0, FACT_LEARNING},
        {"sure, missed, answered on the same day", {"a2", "|", "a2", "|", "a2", "h", "#", "a2"}, 0, FACT_LEARNING},
    };
    for (const Case& c : cases)
    {
        const FactState got = StateOf(c.steps, c.judgedDaysLater);
        EXPECT_EQ(c.expected, got) << c.what << ": expected " << FactStateKey(c.expected) << ", got "
                                   << FactStateKey(got);
    }
}

// A fact sure today stays sure only while its chance of recall a week on is
// 90 %; then it is learning until the chance now falls below 90 %, and due.
// A review kept on the day it is due makes it last much longer.
TEST(FactState, ASureFactComesDueAndAReviewMakesItLastLonger)
{
    const std::vector<std::string> sure = {"a2", "|", "a2", "|", "a2"};
    const FactMemory memory = MemoryOf(sure);
    const int day = LastDay(sure);
    int lastSure = -1;
    int firstDue = -1;
    for (int later = 0; later < 60 && firstDue < 0; ++later)
    {
        const FactState state = StateOf(sure, later);
        if (state == FACT_MASTERED)
            lastSure = later;
        if (state == FACT_DUE)
            firstDue = later;
        if (firstDue < 0)
        {
            EXPECT_NE(FACT_PRACTICE, state) << later;
        }
    }
    ASSERT_GE(lastSure, 1);
    ASSERT_GT(firstDue, lastSure);
    EXPECT_EQ(static_cast<int>(std::floor(memory.stability)) + 1, firstDue)
        << "due on the first whole day past the stability of " << memory.stability;
    EXPECT_EQ(0, memory.DaysPastDue(CalendarDay(Noon(day + firstDue))));
    EXPECT_EQ(3, memory.DaysPastDue(CalendarDay(Noon(day + firstDue + 3))));

    std::vector<std::string> reviewed = sure;
    reviewed.push_back("+" + std::to_string(firstDue));
    reviewed.push_back("a2");
    const FactMemory after = MemoryOf(reviewed);
    EXPECT_GT(after.stability, 2.0f * memory.stability) << "a review when due";
    int stillSure = 0;
    while (stillSure < 400 && StateOf(reviewed, stillSure + 1) == FACT_MASTERED)
        ++stillSure;
    EXPECT_GT(stillSure, 2 * lastSure) << "sure for longer after the review";
}

// What practice mode reads of a memory: a fact lasts until tomorrow once it
// was answered, quickly or slowly, and the model expects 90 % tomorrow.
TEST(FactState, WhatLastsUntilTomorrow)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> steps;
        bool lasts;
    };
    const Case cases[] = {
        {"one quick answer", {"a2"}, true},
        {"one slow answer", {"a6"}, true},
        {"slow twice the same afternoon", {"a6", "a6", "a6"}, true},
        {"missed last", {"a2", "h"}, false},
        {"missed, then copied off the screen", {"P", "h", "a2"}, false},
        {"shared answers only", {"s2"}, false},
        {"never met", {}, false},
    };
    for (const Case& c : cases)
    {
        const FactMemory memory = MemoryOf(c.steps);
        EXPECT_EQ(c.lasts, memory.LastsUntilTomorrow(CalendarDay(Noon(LastDay(c.steps))))) << c.what;
    }
}

// Games dated after the moment judged (a wrong clock, a copied file) are
// left out: the page judges as of its own time.
TEST(FactState, GamesAfterTheMomentJudgedAreLeftOut)
{
    const History history = HistoryOf({"a2", "|", "a2", "+30", "h"});
    EXPECT_EQ(FACT_MASTERED, ComputeFactState(history.apples, history.games, Noon(1, 18)))
        << "the miss a month later has not happened yet";
    EXPECT_EQ(FACT_PRACTICE, ComputeFactState(history.apples, history.games, Noon(31, 18)));
    EXPECT_EQ(FACT_UNSEEN, ComputeFactState(history.apples, history.games, Noon(-1)));
}

// Days are local calendar days: two moments of one date are one day, the
// evening and the next morning two, however few hours lie between. In
// Berlin a game at 23:30 and one at 0:30 are two days, which in UTC are one
// (22:30 and 23:30 in winter).
TEST(FactState, CalendarDaysCountLocalNights)
{
    const char* oldZone = std::getenv("TZ");
    const std::string saved = oldZone != nullptr ? oldZone : "";
    // Berlin's rule, written out so that no time zone database is needed.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const long long evening = Noon(300, 23, 30); // 26 December 2026, winter time
    const long long morning = Noon(301, 0, 30);
    EXPECT_EQ(CalendarDay(evening) + 1, CalendarDay(morning));
    EXPECT_EQ(CalendarDay(Noon(300, 0, 1)), CalendarDay(Noon(300, 23, 59)));
    EXPECT_EQ(CalendarDay(Noon(300)) + 30, CalendarDay(Noon(330)));

    // Quick answers at 23:30 and 0:30: two days, a week's memory.
    std::vector<TaskOutcome> apples(2);
    apples[0].ownSeconds = apples[1].ownSeconds = 2.0f;
    FactGames games;
    games.Add(evening, 1, false);
    games.Add(morning, 2, false);
    EXPECT_EQ(FACT_MASTERED, ComputeFactState(apples, games, morning + 600)) << "an evening and a morning";

    if (oldZone != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    // Times no calendar can show still give a day, and differences of two
    // never overflow.
    const int far = CalendarDay(9000000000000000000LL);
    const int early = CalendarDay(-9000000000000000000LL);
    EXPECT_GT(far, CalendarDay(Noon(0)));
    EXPECT_LT(early, 0);
    EXPECT_GT(static_cast<long long>(far) - early, 0);
}

TEST(FactState, KeysAndLabelsOfEveryState)
{
    struct
    {
        FactState state;
        const char* key;
        const char* label;
    } const names[] = {
        {FACT_UNSEEN, "unseen", "noch nicht gesehen"},
        {FACT_PRACTICE, "practice", "üben"},
        {FACT_LEARNING, "learning", "wird gelernt"},
        {FACT_MASTERED, "mastered", "sicher"},
        {FACT_DUE, "due", "wiederholen"},
    };
    for (const auto& name : names)
    {
        EXPECT_STREQ(name.key, FactStateKey(name.state));
        EXPECT_STREQ(name.label, FactStateLabel(name.state));
    }
}

} // namespace
