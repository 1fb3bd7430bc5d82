// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/FactState.h"

#include "learning/FactTrace.h"
#include "platform/Translate.h"

FactState ComputeFactState(const std::vector<TaskOutcome>& history)
{
    FactTrace trace;
    for (const TaskOutcome& outcome : history)
        trace.Add(outcome.kind, outcome.seconds);
    return trace.State();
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
    case FACT_UNSEEN:
        break;
    }
    return "unseen";
}
