// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/FactTrace.h"

#include "scores/TaskOutcome.h"

static constexpr unsigned KEPT_MASK = (1u << RECENT_OUTCOMES) - 1u;
static constexpr unsigned RUN_MASK = (1u << MASTERED_RUN) - 1u;

static int CountBits(unsigned bits)
{
    int n = 0;
    for (; bits != 0; bits &= bits - 1)
        ++n;
    return n;
}

void FactTrace::Add(int kind, float seconds)
{
    const bool answered = kind == OUTCOME_ANSWERED;
    const bool fast = answered && seconds >= 0.0f && seconds <= QUICK_SECONDS;
    missed = static_cast<std::uint16_t>(((missed << 1) | (answered ? 0u : 1u)) & KEPT_MASK);
    quick = static_cast<std::uint16_t>(((quick << 1) | (fast ? 1u : 0u)) & KEPT_MASK);
    if (count < RECENT_OUTCOMES)
        ++count;
}

FactState FactTrace::State() const
{
    if (count == 0)
        return FACT_UNSEEN;
    if ((missed & 1u) != 0)
        return FACT_PRACTICE;
    const int misses = CountBits(missed);
    if (misses > count - misses)
        return FACT_PRACTICE;
    if (count < MASTERED_RUN)
        return FACT_LEARNING;
    return (quick & RUN_MASK) == RUN_MASK ? FACT_MASTERED : FACT_LEARNING;
}
