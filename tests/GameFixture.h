#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>
#include <vector>

#include "game/CGame.h"

// A loaded game in a folder of fixture files, under the dummy drivers, with
// the frame clock in the test's hand and the score database in the fixture's
// own folder. Frames run one at a time; input goes in through SDL_PushEvent.
class GameFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Advances the clock by the given milliseconds and runs one frame.
    void Frame(Uint32 milliseconds = 16);
    void Frames(int count, Uint32 milliseconds = 16);

    // Queue input as SDL would deliver it.
    static void PushKey(SDL_Scancode key);
    static void PushText(const char* text);
    static void PushQuit();
    // Puts an apple with the given result at (x, y) straight into the game.
    CApple& AddApple(int result, float x, float y);

    // The effects played since the last call, as chunk names.
    std::vector<std::string> TakeSounds();

    std::string dir;
    std::string dataDir;
    std::string databasePath;
    CGame* game = nullptr;

private:
    std::string oldDir;
};
