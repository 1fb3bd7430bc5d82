// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "learning/PracticeTask.h"
#include "scores/TaskOutcome.h"

// What the practice mode remembers of the game being played, beside the
// child's fact book: how many new apples it has had, the facts on apples
// still falling, and the facts missed in it that are waiting to come back.
// Fixed lists, so a frame never allocates.
class CPracticeRound
{
public:
    // A missed fact comes back on one of this many new apples.
    static constexpr int REPEAT_WITHIN = 3;
    // Misses waiting at once; one more is left to the fact's state.
    static constexpr int MAX_WAITING = 8;
    // Apples falling at once that are kept track of (the game has at most
    // about 60 on the screen).
    static constexpr int MAX_FALLING = 64;

    struct Waiting
    {
        bool divide = false;
        int a = 0; // factor, or divisor
        int b = 0; // factor, or result
        int due = 0; // the number of the apple it comes back on at the latest
    };

    // A new game: no apples, nothing waiting.
    void Begin();
    // An apple of this game reached a horse or fell out: its fact waits to
    // come back.
    void Missed(const TaskOutcome& outcome);
    // An apple of this game left it: it no longer falls, and when it was
    // missed its fact waits to come back.
    void Left(const TaskOutcome& outcome);
    // A new apple got task: it is counted and falls, and a waiting fact it
    // carries has come back.
    void Drawn(const PracticeTask& task);
    // Whether an apple with the fact is falling now.
    bool Falling(bool divide, int a, int b) const;

    int Apples() const { return apples; }
    int WaitingCount() const { return waitingCount; }
    const Waiting& WaitingAt(int i) const { return waiting[i]; }

private:
    void Remove(int i);

    struct Fact
    {
        bool divide;
        int a;
        int b;
    };

    int apples = 0;
    int waitingCount = 0;
    Waiting waiting[MAX_WAITING];
    int fallingCount = 0;
    Fact falling[MAX_FALLING];
};
