// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "bench/CLearnerModel.h"

class CGame;

// A simulated child at the keyboard of the real game: it looks at the
// apples on the screen as the game holds them, reads one apple at a time
// (the one that came first, or the newest, by its reader), recalls or works
// out the answer with its memory, types the digits and Space as key events,
// each after its typing time, and learns only from what it answers and from
// the solved tasks practice mode shows. It does nothing the game does not
// show: it finds out whether its answer struck by the apple leaving.
class CSimulatedChild
{
public:
    enum Reader
    {
        READER_OLDEST = 0, // the apple nearest the horses first
        READER_NEWEST = 1  // the apple that came last first
    };

    // Seconds the child needs: to read a task, to recall an answer, to
    // press a key, and to work a product out it cannot recall (counting up
    // the table: computeBase, and computeStep for each step of the smaller
    // factor).
    struct Timing
    {
        double read;
        double retrieve;
        double key;
        double computeBase;
        double computeStep;
    };

    static const char* Name(Reader reader);

    CSimulatedChild(CGame& game, CLearnerModel& memory, Reader reader, const Timing& timing);

    // What the child does before the next frame; now is the calendar time.
    void Think(double now);
    // The apples the child has seen come so far.
    long Apples() const { return apples; }

private:
    enum Phase
    {
        PHASE_IDLE,
        PHASE_READING,
        PHASE_THINKING,
        PHASE_TYPING,
        PHASE_CHECKING
    };
    enum Answer
    {
        ANSWER_RECALLED,
        ANSWER_WORKED_OUT,
        ANSWER_CONFUSED,
        ANSWER_GUESSED
    };

    void NewGame();
    bool TargetPresent() const;
    bool Attempted(double spawnedAt) const;
    void ChooseTarget();
    void Decide(double now);
    double ComputeSeconds() const;
    void StartTyping(int number);

    CGame& game;
    CLearnerModel& memory;
    Reader reader;
    Timing timing;

    Phase phase = PHASE_IDLE;
    double until = 0.0;
    // The apple the child works on, by the play time it came and its task.
    double targetSpawn = -1.0;
    int a = 0;
    int b = 0;
    Answer answer = ANSWER_RECALLED;
    int guess = 0;
    std::string keys;
    std::size_t nextKey = 0;
    std::vector<double> attempted;

    double lastPlayTime = 0.0;
    double lastSpawnSeen = -1.0;
    unsigned lastSolved = 0;
    long apples = 0;
};
