// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that colour each fact of the Lernstand page, as a table of
// outcome sequences (oldest first) and the state they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "learning/FactState.h"

namespace
{

// A compact history: "a4" answered after 4 s, "a" answered without stored
// seconds, "h" reached a horse, "f" fell out.
std::vector<TaskOutcome> History(const std::vector<std::string>& steps)
{
    std::vector<TaskOutcome> history;
    for (const std::string& step : steps)
    {
        TaskOutcome outcome;
        if (step[0] == 'a')
        {
            outcome.kind = OUTCOME_ANSWERED;
            outcome.seconds = step.size() > 1 ? std::stof(step.substr(1)) : -1.0f;
        }
        else
        {
            outcome.kind = step[0] == 'h' ? OUTCOME_HORSE : OUTCOME_FELL;
        }
        history.push_back(outcome);
    }
    return history;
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
    FactState expected;
};

TEST(FactState, TableOfCases)
{
    const std::vector<StateCase> cases = {
        {"never asked", {}, FACT_UNSEEN},
        {"answered once, quickly", {"a3"}, FACT_LEARNING},
        {"reached a horse once", {"h"}, FACT_PRACTICE},
        {"fell out once", {"f"}, FACT_PRACTICE},
        {"two quick answers are not yet enough", {"a2", "a2"}, FACT_LEARNING},
        {"three quick answers", {"a2", "a5", "a9"}, FACT_MASTERED},
        {"the quick limit itself still counts", {"a10", "a10", "a10"}, FACT_MASTERED},
        {"just over the quick limit", {"a3", "a10.5", "a3"}, FACT_LEARNING},
        {"one slow answer among the last three", {"a3", "a15", "a3"}, FACT_LEARNING},
        {"slow but reliable", {"a18", "a20", "a19", "a17"}, FACT_LEARNING},
        {"answers without stored seconds are not quick", {"a", "a", "a"}, FACT_LEARNING},
        {"a miss after being mastered", {"a2", "a2", "a2", "h"}, FACT_PRACTICE},
        {"fell out after being mastered", {"a2", "a2", "a2", "f"}, FACT_PRACTICE},
        {"an early miss, then three quick answers", {"h", "a4", "a4", "a4"}, FACT_MASTERED},
        {"answered last, misses outnumber answers", {"h", "f", "h", "a3"}, FACT_PRACTICE},
        {"as many misses as answers", {"h", "a3"}, FACT_LEARNING},
        {"misses outnumber even the three quick answers", Repeat("h", 4, {"a3", "a3", "a3"}), FACT_PRACTICE},
        // Eight misses, then five quick answers: of the latest ten, five
        // missed and five answered, so the old misses no longer count.
        {"old misses fade out of the latest ten", Repeat("h", 8, Repeat("a4", 5)), FACT_MASTERED},
        {"six misses of the latest ten", Repeat("a4", 5, Repeat("h", 6, Repeat("a4", 4))), FACT_PRACTICE},
    };
    for (const StateCase& c : cases)
    {
        const FactState got = ComputeFactState(History(c.steps));
        EXPECT_EQ(c.expected, got) << c.what << ": expected " << FactStateKey(c.expected) << ", got "
                                   << FactStateKey(got);
    }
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
    };
    for (const auto& name : names)
    {
        EXPECT_STREQ(name.key, FactStateKey(name.state));
        EXPECT_STREQ(name.label, FactStateLabel(name.state));
    }
}

} // namespace
