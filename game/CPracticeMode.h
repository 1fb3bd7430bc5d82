// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "game/CSolvedTasks.h"
#include "learning/CPracticePace.h"
#include "learning/CPracticeRandom.h"
#include "learning/CPracticeRound.h"
#include "learning/PracticeTask.h"
#include "scores/RecordedOutcome.h"
#include "scores/TaskOutcome.h"

class CApple;
class CClassRecord;
class CFactBook;

// Practice mode (ombrelux --ueben), hung on the game as one object: the
// child's memory of every fact (read from its history when a game starts,
// and grown by every apple that leaves), this game's round, the pace of new
// apples, the solved tasks shown after a miss, and the mark in the sky. The
// game asks it for each new apple's task and tells it every apple that
// leaves; the normal game has none.
class CPracticeMode
{
public:
    CPracticeMode();
    ~CPracticeMode();
    CPracticeMode(const CPracticeMode&) = delete;
    CPracticeMode& operator=(const CPracticeMode&) = delete;

    // Renders the mark (when the fonts are there).
    void Load();
    // Frees the mark and the solved tasks.
    void Unload();

    // A new game of the child name that started at the calendar second
    // started: its history is read (a file another program holds, or a name
    // that never played, starts from nothing) and judged on that day, at
    // the starting pace. In a class, the child's class history is asked for.
    void Begin(const std::string& name, long long started, double startInterval, CClassRecord* classRecord);
    // The class history, once the class service brought it, in place of
    // this machine's, with this game's apples so far (thisGame).
    void TakeClassHistory(CClassRecord* classRecord, bool playing, const std::vector<TaskOutcome>& thisGame);

    // The next apple's task; false when none may come now.
    bool ChooseTask(int range, bool multiply, PracticeTask& task);
    // An apple of this game left it (outcome as recorded) at playTime.
    void Left(const CApple& apple, const TaskOutcome& outcome, double playTime);
    // Seconds of play passed, playTime seconds into the game.
    void Pass(double seconds, double playTime);
    // The seconds between two new apples now.
    double Interval() const { return pace.Interval(); }

    // Solved tasks: their time runs out, they are drawn, or all go (a new
    // game, a reset).
    void Expire(double playTime);
    void DrawSolvedTasks() const;
    void ClearSolvedTasks();
    // The "Übungsmodus" mark in the sky below the score frame.
    void DrawMark() const;

    static constexpr int MARK_X = 700;
    static constexpr int MARK_Y = 48;
    static constexpr int MARK_PAD = 6;

    CFactBook* book;
    CPracticeRound round;
    CPracticeRandom random;
    CPracticePace pace;
    CSolvedTasks solvedTasks;
    std::vector<RecordedOutcome> history;
    // The class service was asked for the child's history.
    bool classHistoryPending;
    SDL_Surface* mark;
};
