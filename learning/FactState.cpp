// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/FactState.h"

#include "learning/CalendarDay.h"
#include "learning/FactTrace.h"

bool IsQuickAnswer(const TaskOutcome& outcome)
{
    if (outcome.kind != OUTCOME_ANSWERED)
        return false;
    if (outcome.ownSeconds >= 0.0f)
        return outcome.ownSeconds <= OWN_QUICK_SECONDS;
    return outcome.seconds >= 0.0f && outcome.seconds <= QUICK_SECONDS;
}

FactState ComputeFactState(const std::vector<DatedOutcome>& history, long long now)
{
    return FactTraceOf(history).State(CalendarDay(now));
}

const char* FactStateLabel(FactState state)
{
    switch (state)
    {
    case FACT_PRACTICE:
        return "üben";
    case FACT_LEARNING:
        return "wird gelernt";
    case FACT_MASTERED:
        return "sicher";
    case FACT_DUE:
        return "wiederholen";
    case FACT_UNSEEN:
        break;
    }
    return "noch nicht gesehen";
}

const char* FactStateKey(FactState state)
{
    switch (state)
    {
    case FACT_PRACTICE:
        return "practice";
    case FACT_LEARNING:
        return "learning";
    case FACT_MASTERED:
        return "mastered";
    case FACT_DUE:
        return "due";
    case FACT_UNSEEN:
        break;
    }
    return "unseen";
}
