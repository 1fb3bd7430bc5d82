// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <string>

#include "game/CGame.h"

// Helpers of the screens command and the frame benchmark: they run the real
// game headless under SDL's dummy drivers, with a frame clock of their own
// and a score database in a temporary folder, and put the game into the
// scenes that are pictured or measured.
namespace scenes
{

// Sets SDL's dummy video and audio drivers and forgets any display, so no
// window and no error box can appear. Call before SDL starts.
void UseDummyDrivers();

// Changes into the folder that holds ImgData/, Sound/ and fonts/: the given
// one, or the folder of the executable when folder is empty. False (with a
// line on standard error) when that fails.
bool EnterGameFolder(const std::string& folder);

// An absolute form of a path given relative to the current folder.
std::string Absolute(const std::string& path);

// A fresh data folder with Kvimbo/score below the system's temporary folder,
// made the game's data folder for as long as this object lives.
class TempDataFolder
{
public:
    TempDataFolder();
    ~TempDataFolder();
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    bool ok() const { return !path.empty(); }

    std::string path;
};

// The frame clock: milliseconds set by the caller, installed as the tick
// source of CTimer by StartGame.
void SetTicks(Uint64 ms);
void AdvanceTicks(Uint64 ms);
Uint64 Ticks();

// CFramework::Init, the tick source, a calendar second that stands still,
// CGame::Load, and an empty event queue.
// False when the framework did not start (already reported).
bool StartGame(CGame& game);
// CGame::Unload and CFramework::Shutdown.
void StopGame(CGame& game);

// Three rows in the score table, so the panel shows three names.
void InsertSampleScores();

// Input as SDL delivers it; the game takes one event per frame.
void PushKey(SDL_Scancode key);
void PushText(const char* text);

// A playing screen held still: apples on a grid clear of the horses (every
// second one a division), pop-ups of every frame in turn, the witch casting
// at the first targets apples (resting when targets is 0), the left horse
// with lostLives lives gone and the given score (rendered in the next frame).
struct Playing
{
    int apples;
    int popups;
    int targets;
    int lostLives;
    int score;
};
void SetUpPlaying(CGame& game, const Playing& scene);

// Removes every apple (with its text) and every pop-up.
void ClearField(CGame& game);

// Adds one apple with a new task at (x, y).
CApple& AddApple(CGame& game, float x, float y, bool multiply, int animationFrame);

} // namespace scenes
