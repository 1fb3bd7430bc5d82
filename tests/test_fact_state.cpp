// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that colour each fact of the Lernstand page, as tables of
// outcome sequences (oldest first, with the calendar days they came on) and
// the state they must give on a day.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "learning/CalendarDay.h"
#include "learning/FactState.h"
#include "learning/FactTrace.h"

namespace
{

// Noon of a local calendar day, counted from 1 March 2026.
long long Noon(int day)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 1 + day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&local));
}

// A compact history. Each step is one apple of the current day:
//   "a2.5"  answered, the child's own time 2.5 s (the apple was on its way
//           ten seconds longer)
//   "o12"   answered in an older game: 12 s from appearing, no own time
//   "a"     answered, no seconds stored at all
//   "s2"    answered in 2 s, but the answer struck another fact too
//   "h"     reached a horse, "f" fell out
//   "|"     the next calendar day; "+6" six days later
// started gets the moment of each apple's game.
struct History
{
    std::vector<TaskOutcome> apples;
    std::vector<long long> started;
};

History HistoryOf(const std::vector<std::string>& steps)
{
    History history;
    int day = 0;
    for (const std::string& step : steps)
    {
        if (step == "|")
        {
            ++day;
            continue;
        }
        if (step[0] == '+')
        {
            day += std::stoi(step.substr(1));
            continue;
        }
        TaskOutcome outcome;
        const float number = step.size() > 1 ? std::stof(step.substr(1)) : -1.0f;
        switch (step[0])
        {
        case 'a':
            outcome.seconds = number < 0.0f ? -1.0f : number + 10.0f;
            outcome.ownSeconds = number;
            break;
        case 'o':
            outcome.seconds = number;
            break;
        case 's':
            outcome.seconds = number + 10.0f;
            outcome.ownSeconds = number;
            outcome.sharedAnswer = true;
            break;
        default:
            outcome.kind = step[0] == 'h' ? OUTCOME_HORSE : OUTCOME_FELL;
            outcome.seconds = 0.0f;
        }
        history.apples.push_back(outcome);
        history.started.push_back(Noon(day));
    }
    return history;
}

FactState StateOf(const History& history, long long now)
{
    return ComputeFactState(history.apples, history.started, now);
}

FactTrace TraceOf(const History& history)
{
    return FactTraceOf(history.apples, history.started);
}

// The calendar day of the last step of a history (with its day marks).
int LastDay(const std::vector<std::string>& steps)
{
    int day = 0;
    for (const std::string& step : steps)
        day += step == "|" ? 1 : (step[0] == '+' ? std::stoi(step.substr(1)) : 0);
    return day;
}

std::vector<std::string> Repeat(const std::string& step, int times, std::vector<std::string> then = {})
{
    std::vector<std::string> steps(static_cast<std::size_t>(times), step);
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

struct StateCase
{
    const char* what;
    std::vector<std::string> steps;
    int judgedDaysLater; // the day judged, after the day of the last step
    FactState expected;
};

TEST(FactState, TableOfCases)
{
    const std::vector<StateCase> cases = {
        {"never asked", {}, 0, FACT_UNSEEN},
        {"answered once, quickly", {"a3"}, 0, FACT_LEARNING},
        {"reached a horse once", {"h"}, 0, FACT_PRACTICE},
        {"fell out once", {"f"}, 0, FACT_PRACTICE},
        {"two quick answers are not yet enough", {"a2", "|", "a2"}, 0, FACT_LEARNING},
        {"three quick answers on one day are not yet kept", {"a2", "a2", "a2"}, 0, FACT_LEARNING},
        {"three quick answers on two days", {"a2", "a3", "|", "a3.5"}, 0, FACT_MASTERED},
        {"the two days may lie a week apart", {"a2", "+7", "a2", "a2"}, 0, FACT_MASTERED},
        {"the own limit itself still counts", {"a4", "|", "a4", "a4"}, 0, FACT_MASTERED},
        {"just over the own limit", {"a3", "|", "a4.1", "a3"}, 0, FACT_LEARNING},
        {"the run of quick answers starts after the slow one", {"a2", "a6", "|", "a2", "a2"}, 0, FACT_LEARNING},
        {"slow but reliable", {"a8", "a9", "|", "a7", "a8"}, 0, FACT_LEARNING},
        // The apple was on its way 12 s and more; the child's own time decides.
        {"quick by its own time though long on its way", {"a1", "|", "a1", "a1"}, 0, FACT_MASTERED},
        {"older games: quick within 10 s of appearing", {"o4", "|", "o10", "o9"}, 0, FACT_MASTERED},
        {"older games: just over 10 s", {"o4", "|", "o10.5", "o4"}, 0, FACT_LEARNING},
        {"older and newer games together", {"o9", "|", "a3", "a2"}, 0, FACT_MASTERED},
        {"answers without stored seconds are not quick", {"a", "|", "a", "a"}, 0, FACT_LEARNING},
        {"shared answers alone tell nothing", {"s2", "|", "s2", "s2"}, 0, FACT_LEARNING},
        {"a shared answer is no quick one", {"a2", "a2", "|", "s2"}, 0, FACT_LEARNING},
        {"nor does it break a run", {"a2", "a2", "|", "s9", "a2"}, 0, FACT_MASTERED},
        {"nor does it make a miss good", {"a2", "h", "s2"}, 0, FACT_PRACTICE},
        // A single miss of a mastered fact calls for a check; the next apple
        // decides.
        {"a miss after being mastered", {"a2", "|", "a2", "a2", "h"}, 0, FACT_DUE},
        {"fell out after being mastered", {"a2", "|", "a2", "a2", "f"}, 0, FACT_DUE},
        {"a miss after being mastered, then a quick answer", {"a2", "|", "a2", "a2", "h", "a3"}, 0, FACT_MASTERED},
        {"a miss after being mastered, then a slow answer", {"a2", "|", "a2", "a2", "h", "a6"}, 0, FACT_LEARNING},
        {"two misses after being mastered", {"a2", "|", "a2", "a2", "h", "f"}, 0, FACT_PRACTICE},
        {"a miss before being mastered", {"a2", "a2", "a2", "h"}, 0, FACT_PRACTICE},
        {"an early miss, then three quick answers on two days", {"h", "a3", "|", "a3", "a3"}, 0, FACT_MASTERED},
        {"answered last, misses outnumber answers", {"h", "f", "h", "a3"}, 0, FACT_PRACTICE},
        {"as many misses as answers", {"h", "a3"}, 0, FACT_LEARNING},
        {"misses outnumber even the quick answers", Repeat("h", 4, {"a3", "|", "a3", "a3"}), 0, FACT_PRACTICE},
        // Eight misses, then five quick answers: of the latest ten, five
        // missed and five answered, so the old misses no longer count.
        {"old misses fade out of the latest ten", Repeat("h", 8, Repeat("a3", 3, {"|", "a3", "a3"})), 0,
         FACT_MASTERED},
        {"six misses of the latest ten", Repeat("a3", 5, Repeat("h", 6, Repeat("a3", 4))), 0, FACT_PRACTICE},
        {"mastered, judged the next day: due", {"a2", "|", "a2", "a2"}, 1, FACT_DUE},
        {"due stays due", {"a2", "|", "a2", "a2"}, 40, FACT_DUE},
        {"a fact never mastered is never due", {"a2", "a2"}, 40, FACT_LEARNING},
        {"a miss is practice however long ago", {"h"}, 40, FACT_PRACTICE},
    };
    for (const StateCase& c : cases)
    {
        const long long now = Noon(LastDay(c.steps) + c.judgedDaysLater);
        const FactState got = StateOf(HistoryOf(c.steps), now);
        EXPECT_EQ(c.expected, got) << c.what << ": expected " << FactStateKey(c.expected) << ", got "
                                   << FactStateKey(got);
    }
}

// The review intervals: a mastered fact comes due after 1, 3, 7, 14 and 30
// days; each quick answer on or after the day it is due makes the next
// interval longer, a quick answer before only starts the same interval
// again, and a miss starts them over.
TEST(FactState, ReviewIntervalsGrowWithEachReviewKeptAndAMissStartsThemOver)
{
    struct Step
    {
        const char* what;
        std::vector<std::string> steps; // added to the history so far
        int lastMasteredDay;            // the last day (after the steps) still mastered; due the day after
    };
    const std::vector<Step> path = {
        {"mastered on day 1", {"a2", "a2", "|", "a2"}, 1},
        {"kept on day 2, when due: 3 days", {"|", "a2"}, 4},
        {"kept on day 5: 7 days", {"+3", "a2"}, 11},
        {"kept on day 12: 14 days", {"+7", "a2"}, 25},
        {"kept on day 26: 30 days", {"+14", "a2"}, 55},
        {"kept on day 56: still 30 days", {"+30", "a2"}, 85},
        {"answered early, on day 60: 30 days from then", {"+4", "a2"}, 89},
        // The miss starts the intervals over; the quick answer that settles
        // it is the first review kept.
        {"a miss on day 61, settled by a quick answer: 3 days", {"|", "h", "a2"}, 63},
        {"answered early on day 62: 3 days from then", {"|", "a2"}, 64},
        {"two misses on day 63, then quick on days 63 and 64: 1 day", {"|", "h", "h", "a2", "a2", "|", "a2"}, 64},
        {"a slow answer on day 65 ends it", {"|", "a6"}, -1},
    };
    std::vector<std::string> steps;
    for (const Step& step : path)
    {
        steps.insert(steps.end(), step.steps.begin(), step.steps.end());
        const History history = HistoryOf(steps);
        const int day = LastDay(steps);
        if (step.lastMasteredDay < 0)
        {
            EXPECT_EQ(FACT_LEARNING, StateOf(history, Noon(day))) << step.what;
            continue;
        }
        EXPECT_EQ(FACT_MASTERED, StateOf(history, Noon(step.lastMasteredDay)))
            << step.what << ": expected mastered on day " << step.lastMasteredDay;
        EXPECT_EQ(FACT_DUE, StateOf(history, Noon(step.lastMasteredDay + 1)))
            << step.what << ": expected due on day " << step.lastMasteredDay + 1;
        const FactTrace trace = TraceOf(history);
        EXPECT_EQ(0, trace.DaysPastDue(CalendarDay(Noon(step.lastMasteredDay + 1)))) << step.what;
    }
}

// What the practice mode reads of a trace: a fact whose latest answer was
// quick is known well enough to leave the working set; it is due for
// confirmation on any day after its latest answer, until quick answers on a
// second day have made it mastered.
TEST(FactState, FluentFactsAndTheDayTheyComeAgain)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> steps;
        bool fluent;
        int pastDueNextDay; // DaysPastDue the day after the last step
    };
    const Case cases[] = {
        {"one quick answer on its first apple", {"a2"}, true, 0},
        {"two quick answers", {"a2", "a3"}, true, 0},
        {"slow first, then a quick answer", {"a8", "a2"}, true, 0},
        {"quick first, then slow", {"a2", "a8"}, false, FactTrace::NOT_DUE},
        {"mastered yesterday", {"a2", "|", "a2", "a2"}, true, 0},
        {"mastered with three days to go", {"a2", "|", "a2", "a2", "|", "a2"}, true, -2},
        {"missed last", {"a2", "a2", "a2", "h"}, false, FactTrace::NOT_DUE},
        {"mastered, then missed once: due from the miss", {"a2", "|", "a2", "a2", "h"}, true, 1},
        {"never met", {}, false, FactTrace::NOT_DUE},
        {"shared answers only", {"s2"}, false, FactTrace::NOT_DUE},
    };
    for (const Case& c : cases)
    {
        const FactTrace trace = TraceOf(HistoryOf(c.steps));
        EXPECT_EQ(c.fluent, trace.Fluent()) << c.what;
        EXPECT_EQ(c.pastDueNextDay, trace.DaysPastDue(CalendarDay(Noon(LastDay(c.steps) + 1)))) << c.what;
    }
}

// Days are local calendar days: two moments of one date are one day, the
// evening and the next morning two, however few hours lie between.
TEST(FactState, CalendarDaysCountNights)
{
    auto at = [](int day, int hour, int minute) {
        std::tm local{};
        local.tm_year = 2026 - 1900;
        local.tm_mon = 10;
        local.tm_mday = 2 + day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_isdst = -1;
        return static_cast<long long>(std::mktime(&local));
    };
    EXPECT_EQ(CalendarDay(at(0, 0, 1)), CalendarDay(at(0, 23, 59)));
    EXPECT_EQ(CalendarDay(at(0, 23, 59)) + 1, CalendarDay(at(1, 0, 1)));
    EXPECT_EQ(CalendarDay(at(0, 12, 0)) + 30, CalendarDay(at(30, 12, 0)));
    // Times no calendar can show still give a day, and differences of two
    // never overflow.
    const int far = CalendarDay(9000000000000000000LL);
    const int early = CalendarDay(-9000000000000000000LL);
    EXPECT_GT(far, CalendarDay(at(0, 12, 0)));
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
