// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "scores/TaskOutcome.h"

// How well a child knows one fact (7 x 8, or 56 : 7), judged from every apple
// that carried it, oldest first, and the calendar day it is judged on. The
// report colours each cell of its grids by this, and its legend states the
// same rules in words; the practice mode of the game chooses its tasks by the
// same states.
enum FactState
{
    FACT_UNSEEN = 0,   // never came on an apple
    FACT_PRACTICE = 1, // missed the last time, or missed more often than answered lately
    FACT_LEARNING = 2, // answered, but not yet reliably, not yet quickly or not yet on two days
    FACT_MASTERED = 3, // answered quickly the last few times, on two days or more, and met lately
    FACT_DUE = 4       // was mastered, but has not come for its review interval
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
// Mastered: the latest this many apples of the fact were all answered
// quickly, and those answers came on at least two calendar days.
constexpr int MASTERED_RUN = 3;
// Practice looks at this many of the latest apples when it weighs misses
// against answers, so that old mistakes fade once a fact is answered again.
constexpr int RECENT_OUTCOMES = 10;
// A mastered fact is due again when it has not been answered for this many
// calendar days. The interval grows by one step with each review kept (a
// quick answer once the fact was due), and starts over whenever the fact
// becomes mastered anew, so after a miss.
constexpr int REVIEW_STAGES = 5;
constexpr int REVIEW_INTERVAL_DAYS[REVIEW_STAGES] = {1, 3, 7, 14, 30};

// Whether an answered apple counts as a quick answer: by the child's own
// time where the game recorded it, else by the seconds from the apple's
// appearance. A missed apple, and an answer whose seconds were not stored,
// are never quick.
bool IsQuickAnswer(const TaskOutcome& outcome);

// The rules, in this order (answers that struck apples of two or more facts
// at once are no evidence either way and are passed over):
//   unseen    no apple carried the fact;
//   practice  the latest apple was missed (it reached a horse or fell out),
//             or among the latest RECENT_OUTCOMES apples more were missed
//             than answered;
//   mastered  the latest MASTERED_RUN apples or more were all answered
//             quickly, and that run of quick answers spans at least two
//             calendar days;
//   due       mastered, but its latest answer lies its review interval or
//             more calendar days before the day of now;
//   learning  everything else (answered, but too few times in a row, too
//             slowly, or all on one day; also a fact whose every apple was
//             struck together with another fact).
// started holds, for each apple of history, when its game started (Unix
// seconds): all apples of one game count for the calendar day it started.
// now is the calendar time judged at: the report's time, or the end of a
// past week to see the states as they stood then, with the history up to
// that moment. FactTrace keeps what the rules need of one fact and applies
// them; this function folds a whole history into one.
FactState ComputeFactState(const std::vector<TaskOutcome>& history, const std::vector<long long>& started,
                           long long now);

// The German word for a state as the page shows it, and the attribute value
// ("unseen", "practice", "learning", "mastered", "due").
const char* FactStateLabel(FactState state);
const char* FactStateKey(FactState state);
