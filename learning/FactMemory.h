// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "learning/FactState.h"
#include "learning/MemoryModel.h"
#include "learning/RecallScale.h"
#include "scores/TaskOutcome.h"

// What the memory model knows of one fact for one child: its stability and
// difficulty after every apple that was evidence, the calendar day of the
// latest, and how the latest apple went. The game keeps one for every fact
// it can show, so that practice mode can judge a fact in a few instructions
// and without a heap; the report folds each child's whole history into one,
// so both judge by the same code.
struct FactMemory
{
    // The game of an apple whose game is not known (never equal to a game's
    // key), and the key of the game being played in the game itself.
    static constexpr long long NO_GAME = -2;
    static constexpr long long LIVE_GAME = -1;

    float stability = 0.0f;
    float difficulty = 0.0f;
    // The calendar days (see CalendarDay) of the first apple that carried
    // it and of the latest evidence.
    std::int32_t firstDay = 0;
    std::int32_t lastDay = 0;
    // Apples that were evidence (at most 65535 counted).
    std::uint16_t evidence = 0;
    // Some apple carried the fact, evidence or not.
    bool seen = false;
    // Some answer to it was evidence; some was quick; the first apple that
    // carried it was answered quickly (the child knew it before it met it
    // here).
    bool answered = false;
    bool quick = false;
    bool knownAtFirst = false;
    // The latest apple that carried it reached a horse or fell out.
    bool latestMissed = false;
    // The practice game in which its solved task was last shown after a
    // miss: a later answer in that game may be read off the screen.
    long long shownInGame = NO_GAME;

    // One more apple of the fact, from the game game (a practice game when
    // practice is set) that started on the calendar day day. An answer
    // that is no evidence (shared with another fact, or given after the
    // child saw the solved task in the same game) only marks the fact seen
    // and answered last. A review of a fact once answered quickly, on a
    // later day, goes into tests when given (see RecallScale).
    void Add(const TaskOutcome& outcome, int day, long long game, bool practice,
             std::vector<RecallTest>* tests = nullptr);
    // The predicted chance that the child recalls the fact on the calendar
    // day day (0 without evidence), for a child whose memories last scale
    // times the model's average (see RecallScale).
    double Recall(int day, const RecallScale& scale = RecallScale()) const;
    // The same, days after day.
    double RecallLater(int day, int days, const RecallScale& scale = RecallScale()) const;
    // The same at the low end of what the child's reviews allow.
    double SureRecall(int day, const RecallScale& scale = RecallScale()) const;
    // The state by the rules of ComputeFactState on the calendar day today.
    FactState State(int today, const RecallScale& scale = RecallScale()) const;
    // For a due fact, the calendar days since it became due (0 on the first
    // day its predicted recall was below TARGET_RECALL).
    int DaysPastDue(int today, const RecallScale& scale = RecallScale()) const;
    // The model expects the child to recall it tomorrow without more
    // practice today: its latest apple was answered, and the predicted
    // recall a day after today is at least TARGET_RECALL.
    bool LastsUntilTomorrow(int today, const RecallScale& scale = RecallScale()) const;
    // Its stability for this child, the likeliest and the sure one (see
    // RecallScale): the child's scale applies to what it learns here; a
    // fact it knew before keeps the model's average.
    double StabilityFor(const RecallScale& scale) const;
    double SureStabilityFor(const RecallScale& scale) const;

  private:
    // The chance of recall days after day, for the child's stability.
    double RecallWith(int day, int days, double childStability) const;
};

// How an apple counts for its fact: the grade it gives, or false for no
// evidence (an answer shared with another fact, or one given in a practice
// game after the fact's solved task was shown in it: copiedFromScreen).
bool GradeApple(const TaskOutcome& outcome, bool copiedFromScreen, FactGrade& grade);

// When and in which game each apple of a history came: the same order as
// the history, one entry per apple.
struct FactGames
{
    std::vector<long long> started; // the game's start, Unix seconds
    std::vector<long long> games;   // the game's key
    std::vector<bool> practice;     // played in practice mode

    void Add(long long start, long long game, bool practiceGame);
    void Clear();
    std::size_t Size() const { return started.size(); }
};

// A whole history, oldest first, folded into one memory; apples of games
// that started after now (a wrong clock, a copied file) are left out. The
// reviews that tell how long the child's memories last go into tests when
// given.
FactMemory FactMemoryOf(const std::vector<TaskOutcome>& history, const FactGames& games, long long now,
                        std::vector<RecallTest>* tests = nullptr);
