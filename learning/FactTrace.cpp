// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/FactTrace.h"

#include "learning/CalendarDay.h"
#include "scores/TaskOutcome.h"

static constexpr unsigned KEPT_MASK = (1u << RECENT_OUTCOMES) - 1u;

static int CountBits(unsigned bits)
{
    int n = 0;
    for (; bits != 0; bits &= bits - 1)
        ++n;
    return n;
}

bool FactTrace::MissedLately() const
{
    if ((missed & 1u) != 0)
        return true;
    const int misses = CountBits(missed);
    return misses > count - misses;
}

void FactTrace::Add(const TaskOutcome& outcome, int day)
{
    seen = true;
    const bool answered = outcome.kind == OUTCOME_ANSWERED;
    if (answered && outcome.sharedAnswer)
        return;
    const bool fast = answered && IsQuickAnswer(outcome);
    const bool wasMastered = mastered;
    // After a single miss the intervals start over, and the quick answer
    // that settles it is the first review kept.
    const bool wasDue = mastered && (missedOnce || day - lastDay >= REVIEW_INTERVAL_DAYS[stage]);

    missed = static_cast<std::uint16_t>(((missed << 1) | (answered ? 0u : 1u)) & KEPT_MASK);
    quick = static_cast<std::uint16_t>(((quick << 1) | (fast ? 1u : 0u)) & KEPT_MASK);
    if (count < RECENT_OUTCOMES)
        ++count;
    // One miss of a mastered fact: most often an apple lost on a busy
    // screen, sometimes a fact forgotten. It is due to be checked, the next
    // answer decides, and its intervals start over.
    const int misses = CountBits(missed);
    if (!answered && mastered && !missedOnce && misses <= count - misses)
    {
        missedOnce = true;
        stage = 0;
        return;
    }
    missedOnce = false;
    if (fast)
    {
        if (run == 0)
            runStartDay = day;
        if (run < 255)
            ++run;
    }
    else
    {
        run = 0;
    }
    lastDay = day;

    mastered = run >= MASTERED_RUN && lastDay - runStartDay >= 1 && !MissedLately();
    if (!mastered || !wasMastered)
        stage = 0; // a new mastery starts with the shortest interval
    else if (wasDue && stage + 1 < REVIEW_STAGES)
        ++stage; // a review kept: the next interval is longer
}

FactState FactTrace::State(int today) const
{
    if (!seen)
        return FACT_UNSEEN;
    if (count == 0)
        return FACT_LEARNING;
    if (missedOnce)
        return FACT_DUE;
    if (MissedLately())
        return FACT_PRACTICE;
    if (!mastered)
        return FACT_LEARNING;
    return today - lastDay >= REVIEW_INTERVAL_DAYS[stage] ? FACT_DUE : FACT_MASTERED;
}

bool FactTrace::Fluent() const
{
    if (missedOnce)
        return true;
    return count > 0 && run > 0 && !MissedLately();
}

int FactTrace::DaysPastDue(int today) const
{
    if (!Fluent())
        return NOT_DUE;
    if (missedOnce)
        return today - lastDay; // due from the miss on
    if (mastered)
        return today - lastDay - REVIEW_INTERVAL_DAYS[stage];
    return today - lastDay - 1;
}

FactTrace FactTraceOf(const std::vector<TaskOutcome>& history, const std::vector<long long>& started)
{
    FactTrace trace;
    // The apples of one game share its start: one conversion per game.
    long long lastWhen = 0;
    int day = 0;
    bool known = false;
    for (std::size_t i = 0; i < history.size(); ++i)
    {
        const long long when = i < started.size() ? started[i] : 0;
        if (!known || when != lastWhen)
        {
            lastWhen = when;
            day = CalendarDay(when);
            known = true;
        }
        trace.Add(history[i], day);
    }
    return trace;
}
