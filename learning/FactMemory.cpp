// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/FactMemory.h"

#include <cmath>

#include "learning/CalendarDay.h"

// Folds the apples of one fact, one at a time, into a stability, a difficulty and a few flags,
// then reads states and chances of recall from them. GradeApple decides first whether an apple is
// evidence; a miss is graded before sharing or copying is looked at, so it is evidence in either
// case. FactMemory::Add then takes one of three paths: first evidence, same day or later day. The
// queries change nothing and apply the child's scale only when asked, so the stored stability
// stays unscaled. FactMemoryOf replays a history through Add, which needs the apples oldest first.
bool GradeApple(const TaskOutcome& outcome, bool copiedFromScreen, FactGrade& grade)
{
    if (outcome.kind != OUTCOME_ANSWERED)
    {
        grade = GRADE_AGAIN;
        return true;
    }
    if (outcome.sharedAnswer || copiedFromScreen)
        return false;
    grade = IsQuickAnswer(outcome) ? GRADE_GOOD : GRADE_HARD;
    return true;
}

void FactMemory::Add(const TaskOutcome& outcome, int day, long long game, bool practice,
                     std::vector<RecallTest>* tests)
{
    const bool first = !seen;
    if (first)
        firstDay = day;
    seen = true;
    const bool missed = outcome.kind != OUTCOME_ANSWERED;
    latestMissed = missed;
    // Without the NO_GAME test, an apple of an unknown game would equal the initial shownInGame
    // and pass for copied.
    const bool copied = practice && game != NO_GAME && game == shownInGame;
    // Practice mode shows a missed task solved on the screen.
    if (missed && practice)
        shownInGame = game;
    FactGrade grade = GRADE_AGAIN;
    // What is set above holds for every apple; stability, difficulty and lastDay move only with
    // evidence.
    if (!GradeApple(outcome, copied, grade))
        return;

    if (evidence == 0)
    {
        stability = static_cast<float>(InitialStability(grade));
        difficulty = static_cast<float>(InitialDifficulty(grade));
        // A fact first met through a shared answer arrives here with first false, so a later quick
        // answer can't mark it as known before.
        knownAtFirst = first && grade == GRADE_GOOD;
    }
    else if (day <= lastDay)
    {
        // A day before lastDay also lands here, so the branch below has at least one day between.
        stability = static_cast<float>(SameDayStability(stability, grade));
        difficulty = static_cast<float>(NextDifficulty(difficulty, grade));
    }
    else
    {
        // Runs before the update: the test needs the stability that predicted this review, and
        // quick as earlier apples left it. With evidence on day 10 and a slow answer on day 14, it
        // records 4 days and false.
        if (tests != nullptr && quick && !missed && !knownAtFirst)
            tests->push_back(RecallTest{static_cast<float>(day - lastDay), stability, grade == GRADE_GOOD});
        const double recall = RecallAfter(day - lastDay, stability);
        stability = static_cast<float>(NextStability(difficulty, stability, recall, grade));
        // Comes after NextStability, which takes the difficulty from before this apple.
        difficulty = static_cast<float>(NextDifficulty(difficulty, grade));
    }
    // lastDay never moves back; the first evidence sets it whatever the day, even one before 1970.
    if (evidence == 0 || day > lastDay)
        lastDay = day;
    // Wrapping to 0 would make the next apple count as first evidence and reset the memory.
    if (evidence < 65535)
        ++evidence;
    if (!missed)
        answered = true;
    if (grade == GRADE_GOOD)
        quick = true;
}

double FactMemory::Recall(int day, const RecallScale& scale) const
{
    return RecallLater(day, 0, scale);
}

double FactMemory::RecallLater(int day, int days, const RecallScale& scale) const
{
    return RecallWith(day, days, StabilityFor(scale));
}

double FactMemory::SureRecall(int day, const RecallScale& scale) const
{
    return RecallWith(day, 0, SureStabilityFor(scale));
}

double FactMemory::RecallWith(int day, int days, double childStability) const
{
    if (evidence == 0)
        return 0.0;
    const long long elapsed = static_cast<long long>(day) - lastDay;
    // A day before lastDay counts as no time elapsed, and days is added after that: day 5 with
    // lastDay 7 and days 1 gives 1.
    return RecallAfter(static_cast<double>((elapsed > 0 ? elapsed : 0) + days), childStability);
}

FactState FactMemory::State(int today, const RecallScale& scale) const
{
    if (!seen)
        return FACT_UNSEEN;
    if (latestMissed)
        return FACT_PRACTICE;
    // Only shared answers so far, since a miss would have been evidence.
    if (evidence == 0)
        return FACT_LEARNING;
    const double recall = Recall(today, scale);
    if (recall < FORGOTTEN_RECALL)
        return FACT_PRACTICE;
    // answered can still be false here: misses gave the evidence, and the latest answer gave none.
    if (answered && recall < TARGET_RECALL)
        return FACT_DUE;
    // "sicher" promises next week: it must hold even at the low end of
    // what this child's reviews allow.
    if (RecallWith(today, SURE_DAYS, SureStabilityFor(scale)) >= TARGET_RECALL)
        return FACT_MASTERED;
    return FACT_LEARNING;
}

int FactMemory::DaysPastDue(int today, const RecallScale& scale) const
{
    if (State(today, scale) != FACT_DUE)
        return 0;
    // The chance of recall is TARGET_RECALL after exactly stability days:
    // due from the first whole day beyond it.
    const long long firstDue =
        static_cast<long long>(lastDay) + static_cast<long long>(std::floor(StabilityFor(scale))) + 1;
    // With lastDay 100 and a stability of 3.6, firstDue is 104, so day 106 gives 2.
    const long long past = static_cast<long long>(today) - firstDue;
    return past > 0 ? static_cast<int>(past) : 0;
}

bool FactMemory::LastsUntilTomorrow(int today, const RecallScale& scale) const
{
    return evidence > 0 && !latestMissed && RecallLater(today, 1, scale) >= TARGET_RECALL;
}

double FactMemory::StabilityFor(const RecallScale& scale) const
{
    return knownAtFirst ? stability : scale.Stability(stability);
}

double FactMemory::SureStabilityFor(const RecallScale& scale) const
{
    return knownAtFirst ? stability : scale.SureStability(stability);
}

void FactGames::Add(long long start, long long game, bool practiceGame)
{
    started.push_back(start);
    games.push_back(game);
    practice.push_back(practiceGame);
}

void FactGames::Clear()
{
    started.clear();
    games.clear();
    practice.clear();
}

FactMemory FactMemoryOf(const std::vector<TaskOutcome>& history, const FactGames& games, long long now,
                        std::vector<RecallTest>* tests)
{
    FactMemory memory;
    // The apples of one game share its start: one conversion per game.
    long long lastWhen = 0;
    int day = 0;
    bool known = false;
    for (std::size_t i = 0; i < history.size(); ++i)
    {
        // Apples beyond the end of games are still folded in, with start 0, no known game and no
        // practice.
        const long long when = i < games.started.size() ? games.started[i] : 0;
        if (when > now)
            continue;
        // known forces the first conversion: a start of 0 equals the initial lastWhen, yet its
        // local day may be -1.
        if (!known || when != lastWhen)
        {
            lastWhen = when;
            day = CalendarDay(when);
            known = true;
        }
        const long long game = i < games.games.size() ? games.games[i] : FactMemory::NO_GAME;
        const bool practice = i < games.practice.size() && games.practice[i];
        memory.Add(history[i], day, game, practice, tests);
    }
    return memory;
}
