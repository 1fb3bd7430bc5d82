// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/FactState.h"

#include <algorithm>

// Turns a history, oldest outcome first, into a learning state. The first test that applies
// decides, so the order of the tests matters: a miss at the very end means practice, however good
// the rest was. The two switches further down give each state its German label and its fixed key.
FactState ComputeFactState(const std::vector<TaskOutcome>& history)
{
    if (history.empty())
        return FACT_UNSEEN;
    if (history.back().kind != OUTCOME_ANSWERED)
        return FACT_PRACTICE;

    const std::size_t recent = std::min<std::size_t>(history.size(), RECENT_OUTCOMES);
    int missed = 0;
    for (std::size_t i = history.size() - recent; i < history.size(); ++i)
        if (history[i].kind != OUTCOME_ANSWERED)
            ++missed;
    // More than half must be missed: 3 of 5 gives 3 > 2 and so practice, 2 of 4 gives 2 > 2 and
    // goes on.
    if (missed > static_cast<int>(recent) - missed)
        return FACT_PRACTICE;

    if (history.size() < static_cast<std::size_t>(MASTERED_RUN))
        return FACT_LEARNING;
    // The length check above keeps this unsigned subtraction from wrapping round. One missed or
    // slow answer in the run is enough for learning.
    for (std::size_t i = history.size() - MASTERED_RUN; i < history.size(); ++i)
        // A negative time is an answer whose seconds were not stored: not quick.
        if (history[i].kind != OUTCOME_ANSWERED || history[i].seconds < 0.0f || history[i].seconds > QUICK_SECONDS)
            return FACT_LEARNING;
    return FACT_MASTERED;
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
    case FACT_UNSEEN:
        break;
    }
    return "unseen";
}
