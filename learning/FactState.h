// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "learning/RecallScale.h"
#include "scores/TaskOutcome.h"

struct FactGames;

// How well a child knows one fact (7 x 8, or 56 : 7), judged by the memory
// model (learning/MemoryModel.h) from every apple that carried it and the
// calendar day it is judged on. The report colours each cell of its grids by
// this, and its legend states the same rules in words; practice mode chooses
// its tasks by the same model.
enum FactState
{
    FACT_UNSEEN = 0,   // never came on an apple
    FACT_PRACTICE = 1, // missed the last time, or most likely forgotten
    FACT_LEARNING = 2, // remembered now, not yet for a week
    FACT_MASTERED = 3, // remembered a week from now, as the model predicts
    FACT_DUE = 4       // answered before, but the chance of recall fell below the target
};
constexpr int FACT_STATE_COUNT = 5;

// The child's own answer time (TaskOutcome::ownSeconds) counts as quick up
// to this many seconds: from the moment the whole task can be read (or the
// child's previous answer) to the Space that strikes it. A child who
// retrieves a product answers within two or three seconds, the usual limit
// of fluency for a spoken or written answer; a child still counting up the
// table needs longer. Typing the second digit and Space takes a young
// typist about one more second. doc/lernstand.md gives the research.
constexpr float OWN_QUICK_SECONDS = 4.0f;
// Games from before the game measured the child's own time: an answer counts
// as quick within this many seconds of play from the apple's appearance. An
// apple falls 20 pixels a second from 60 pixels above the screen and reaches
// a horse after about 22 seconds; within 10 seconds it has not gone half its
// way.
constexpr float QUICK_SECONDS = 10.0f;

// The chance of recall practice keeps every fact above: below it a fact
// that was answered before is due for review.
constexpr double TARGET_RECALL = 0.9;
// Below this chance a fact counts as forgotten: one to practise.
constexpr double FORGOTTEN_RECALL = 0.5;
// Sure: the chance of recall this many days from now is still at least
// TARGET_RECALL.
constexpr int SURE_DAYS = 7;

// The report weighs this many of a fact's latest apples when it orders the
// facts to practise next.
constexpr int RECENT_OUTCOMES = 10;

// Whether an answered apple counts as a quick answer: by the child's own
// time where the game recorded it, else by the seconds from the apple's
// appearance. A missed apple, an answer whose seconds were not stored, and
// one that came after answers striking nothing while its task could be read
// (a hit among guesses) are never quick.
bool IsQuickAnswer(const TaskOutcome& outcome);

// The states, in this order:
//   unseen    no apple carried the fact;
//   practice  the latest apple was missed (it reached a horse or fell out),
//             or the predicted chance of recall now is below
//             FORGOTTEN_RECALL;
//   due       an answer was evidence once, and the predicted chance of
//             recall now is below TARGET_RECALL;
//   mastered  the predicted chance of recall SURE_DAYS from now is at least
//             TARGET_RECALL (the latest apple was answered: see practice),
//             even at the low end of what the child's reviews allow (its
//             sure stability, learning/RecallScale.h);
//   learning  everything else (remembered now, not yet for a week; also a
//             fact whose every answer was no evidence).
// Evidence is every missed apple (forgotten) and every answer (recalled:
// quickly, or with effort when slow), except answers shared by apples of
// two or more facts and answers given in a practice game after the fact's
// solved task was shown in that game. history is oldest first; games tells
// when and in which game each apple came. now is the calendar time judged
// at: the report's time, or the end of a past week to see the states as
// they stood then; apples of games that started after it are left out.
// scale is the child's recall scale (learning/RecallScale.h), fitted to all
// of its facts.
FactState ComputeFactState(const std::vector<TaskOutcome>& history, const FactGames& games, long long now,
                           const RecallScale& scale = RecallScale());

// The German word for a state as the page shows it, and the attribute value
// ("unseen", "practice", "learning", "mastered", "due").
const char* FactStateLabel(FactState state);
const char* FactStateKey(FactState state);
