// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/FactState.h"

#include "learning/CalendarDay.h"
#include "learning/FactMemory.h"
#include "platform/Translate.h"

// Judges a single answer as quick or not, folds a fact's history into a FactMemory that yields its
// state for the calendar day of now, and maps each state to a label and a fixed key.
bool IsQuickAnswer(const TaskOutcome& outcome)
{
    if (outcome.kind != OUTCOME_ANSWERED || outcome.afterWrongAnswer)
        return false;
    // A negative ownSeconds falls through to seconds. A recorded one decides alone: 5 own seconds
    // are not quick, even where seconds is 8.
    if (outcome.ownSeconds >= 0.0f)
        return outcome.ownSeconds <= OWN_QUICK_SECONDS;
    return outcome.seconds >= 0.0f && outcome.seconds <= QUICK_SECONDS;
}

FactState ComputeFactState(const std::vector<TaskOutcome>& history, const FactGames& games, long long now,
                           const RecallScale& scale)
{
    return FactMemoryOf(history, games, now).State(CalendarDay(now), scale);
}

// The words are marked for the report's catalogues, which translate them.
const char* FactStateLabel(FactState state)
{
    switch (state)
    {
    case FACT_PRACTICE:
        return N_("üben");
    case FACT_LEARNING:
        return N_("wird gelernt");
    case FACT_MASTERED:
        return N_("sicher");
    case FACT_DUE:
        return N_("wiederholen");
    // Shares the final return with any value outside the enum.
    case FACT_UNSEEN:
        break;
    }
    return N_("noch nicht gesehen");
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
