// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>
#include <vector>

#include "game/CGame.h"

// A loaded game in a folder of fixture files, under the dummy drivers, with
// the frame clock and the calendar second in the test's hand and the score database in the fixture's
// own folder. Frames run one at a time; input goes in through SDL_PushEvent.
class GameFixture : public ::testing::Test
{
public:
    // Queue input as SDL would deliver it.
    static void PushKey(SDL_Scancode key);
    static void PushText(const char* text);
    static void PushQuit();

protected:
    void SetUp() override;
    void TearDown() override;
    // True for a game started as ombrelux --ueben.
    virtual bool PracticeMode() const { return false; }
    // Runs when the data folder is there and the game not loaded yet.
    virtual void BeforeLoad() {}

    // Advances the clock by the given milliseconds and runs one frame.
    void Frame(Uint32 milliseconds = 16);
    void Frames(int count, Uint32 milliseconds = 16);


    // Puts an apple with the given result at (x, y) straight into the game.
    CApple& AddApple(int result, float x, float y);

    // The effects played since the last call, as chunk names.
    std::vector<std::string> TakeSounds();

    // The calendar second every game test starts at (Sunday, 6 December 2026).
    static constexpr Uint32 CALENDAR_START = 1796515200u;

    std::string dir;
    std::string dataDir;
    std::string databasePath;
    CGame* game = nullptr;

private:
    std::string oldDir;
};

// Everything the process writes to standard error from construction until
// Stop (or destruction), caught at the file descriptor.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores standard error and returns what was written meanwhile.
    std::string Stop();

private:
    int savedFd = -1;
    std::string path;
};

// One row of the scores table as a separate connection reads it.
struct StoredScore
{
    std::string name;
    long long score;
};

// Every row of the scores table of the file, in id order.
std::vector<StoredScore> ReadStoredScores(const std::string& databasePath);

// A loaded game with helpers for playing it: starting a game on an empty
// field, typing answers, setting the frame time, reading the back buffer.
class PlayFixture : public GameFixture
{
public:
    // Queues the key of every digit in keys; a blank queues Space.
    static void PushDigits(const std::string& keys);

protected:
    // F5 from the start page, with the frame clock running and standing on a
    // whole second. The apple of the first playing frame is taken away again:
    // the field is empty and spawnTimer is 0.
    void StartGame();
    // Frees every label and empties the apple list, as the game does.
    void ClearApples();
    // Puts both horses out; the next playing frame ends the game.
    void PutHorsesOut();
    // The frame time the movers read, set without running a frame.
    static void SetDelta(float seconds);
    // A back-buffer pixel as 0xRRGGBB.
    static Uint32 ScreenRgb(int x, int y);
    // The colour of frame n of a fixture sheet, as 0xRRGGBB.
    static Uint32 SheetRgb(int n);
};
