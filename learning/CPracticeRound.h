// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "learning/PracticeTask.h"
#include "scores/TaskOutcome.h"

// What the practice mode remembers of the game being played, beside the
// child's fact book: how many new apples it has had, the facts and results
// on apples still falling, the facts missed in it that are waiting to come
// back, and how many of its latest apples the child struck. Fixed lists, so
// a frame never allocates.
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
    // The largest result a task of the game can have (99 x 99).
    static constexpr int MAX_RESULT = 99 * 99;
    // The success of the child: the share struck of this many latest apples.
    static constexpr int SUCCESS_WINDOW = 20;
    // The band the practice mode keeps the child's success in, in percent.
    static constexpr int BAND_LOW_PERCENT = 80;
    static constexpr int BAND_HIGH_PERCENT = 90;
    // Apples of this game that must have left before the success counts.
    static constexpr int SUCCESS_MIN_APPLES = 10;

    struct Waiting
    {
        bool divide = false;
        int a = 0; // factor, or divisor
        int b = 0; // factor, or result
        int due = 0; // the number of the apple it comes back on at the latest
    };

    // How the child does lately, measured against the band.
    enum Success
    {
        SUCCESS_UNKNOWN = 0, // too few apples yet
        SUCCESS_BELOW = 1,   // struck fewer than BAND_LOW_PERCENT
        SUCCESS_IN_BAND = 2,
        SUCCESS_ABOVE = 3 // struck more than BAND_HIGH_PERCENT
    };

    // A new game: no apples, nothing waiting, no success measured.
    void Begin();
    // An apple of this game reached a horse or fell out: its fact waits to
    // come back.
    void Missed(const TaskOutcome& outcome);
    // An apple of this game left it: it no longer falls, it counts for the
    // success, and when it was missed its fact waits to come back.
    void Left(const TaskOutcome& outcome);
    // A new apple got task: it is counted and falls, and a waiting fact it
    // carries has come back.
    void Drawn(const PracticeTask& task);
    // Whether an apple with the fact is falling now.
    bool Falling(bool divide, int a, int b) const;
    // Whether an apple whose answer is result is falling now.
    bool ResultFalling(int result) const;

    int Apples() const { return apples; }
    int WaitingCount() const { return waitingCount; }
    const Waiting& WaitingAt(int i) const { return waiting[i]; }

    // The latest apples of this game that left it (at most SUCCESS_WINDOW),
    // and how many of them the child struck.
    int RecentApples() const { return recentCount; }
    int RecentStruck() const;
    Success RecentSuccess() const;

private:
    void Remove(int i);

    struct Fact
    {
        bool divide;
        int a;
        int b;
        int result;
    };

    int apples = 0;
    int waitingCount = 0;
    Waiting waiting[MAX_WAITING];
    int fallingCount = 0;
    Fact falling[MAX_FALLING];
    // Apples falling with each result.
    std::uint8_t fallingResults[MAX_RESULT + 1] = {};
    // The latest apples that left, in a ring: struck or not.
    bool recent[SUCCESS_WINDOW] = {};
    int recentCount = 0;
    int recentNext = 0;
};
