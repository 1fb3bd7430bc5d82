// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux_screens: pictures of the game's screens, made headless.
//
//   ombrelux_screens [OUTPUT_FOLDER [GAME_FOLDER]]
//
// Runs the real game under SDL's dummy drivers with a private score table of
// three rows and saves the back buffer after chosen frames as PNG files into
// OUTPUT_FOLDER (default: screens/ in the current folder): the start page
// with a typed name, a playing frame, the help overlay over play, practice
// mode's solved task of a lost apple with the help opened over it, and the
// game-over screen. The game is read from GAME_FOLDER (ImgData/, Sound/,
// fonts/), by default the folder of this program.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/CApple.h"
#include "game/CGame.h"
#include "game/CPracticeMode.h"
#include "game/CWitch.h"
#include "shell/CFramework.h"
#include "tools/PngWriter.h"
#include "tools/Scenes.h"

namespace
{

constexpr Uint32 FRAME_MS = 16;

std::string outputFolder;
int failures = 0;

void Frame(CGame& game)
{
    scenes::AdvanceTicks(FRAME_MS);
    game.RunFrame();
}

int PendingEvents()
{
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The game takes one event per frame, and SDL may queue events of its own
// (a change of the cursor or of text input): run frames until every event
// is taken.
void FramesUntilIdle(CGame& game)
{
    for (int i = 0; i < 20; ++i)
    {
        Frame(game);
        if (PendingEvents() == 0)
            return;
    }
}

// True when every pixel of the surface has the same colour: nothing was drawn.
bool IsBlank(SDL_Surface* surface)
{
    const Uint32* first = static_cast<const Uint32*>(surface->pixels);
    for (int y = 0; y < surface->h; ++y)
    {
        const Uint32* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            if (row[x] != *first)
                return false;
    }
    return true;
}

// RunFrame ends with Present; the back buffer still holds the picture.
void Save(const char* name)
{
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    const std::string path = outputFolder + "/" + name;
    if (IsBlank(screen))
    {
        std::fprintf(stderr, "%s: the frame is empty\n", name);
        ++failures;
    }
    if (!WritePng(path, screen))
    {
        std::fprintf(stderr, "%s: could not be written\n", path.c_str());
        ++failures;
        return;
    }
    std::printf("%s\n", path.c_str());
}

void StartPage(CGame& game)
{
    scenes::PushText("Lena");
    FramesUntilIdle(game);
    Save("start.png");
}

// Apples with tasks of both kinds; an answer that strikes two of them (the
// witch casts, two point pop-ups); an apple landing on the left horse (a hit
// mark, one life gone); and a few pop-ups left from earlier strikes.
void Playing(CGame& game)
{
    scenes::PushKey(SDL_SCANCODE_F5);
    FramesUntilIdle(game);

    scenes::SetUpPlaying(game, scenes::Playing{9, 2, 0, 0, 4200});
    // Two more apples with one result no task of the range can have.
    scenes::AddApple(game, 150.0f, 215.0f, true, 5).result = 777;
    scenes::AddApple(game, 600.0f, 260.0f, false, 11).result = 777;
    // Just above the left horse's catching line: caught in the next frame.
    scenes::AddApple(game, 100.0f, 420.0f, true, 0);

    scenes::PushKey(SDL_SCANCODE_7);
    scenes::PushKey(SDL_SCANCODE_7);
    scenes::PushKey(SDL_SCANCODE_7);
    scenes::PushKey(SDL_SCANCODE_SPACE);
    FramesUntilIdle(game);

    if (game.witch->frame != CWitch::FRAME_CAST || game.witch->targets.size() != 2)
    {
        std::fprintf(stderr, "playing.png: the witch is not casting at two apples\n");
        ++failures;
    }
    Save("playing.png");
}

void HelpOverPlay(CGame& game)
{
    scenes::PushKey(SDL_SCANCODE_F1);
    FramesUntilIdle(game);
    Save("help.png");
    scenes::PushKey(SDL_SCANCODE_F1);
    FramesUntilIdle(game);
}

// True when the rectangle at holds the same pixels in both surfaces (of
// the same size and format).
bool SameInside(SDL_Surface* a, SDL_Surface* b, const SDL_Rect& at)
{
    for (int y = at.y; y < at.y + at.h; ++y)
        for (int x = at.x; x < at.x + at.w; ++x)
        {
            const Uint32 pa = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + y * a->pitch + x * 4);
            const Uint32 pb = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b->pixels) + y * b->pitch + x * 4);
            if (pa != pb)
                return false;
        }
    return true;
}

// Practice mode's solved task of a lost apple, 7 x 8 = 56, across the help
// panel's left edge; then the help opened over it. The paused game's plate
// lies under the help as the apples do: where it stood, the frame is the
// same as the help over play without it.
void HelpOverSolvedTask(CGame& game)
{
    scenes::ClearField(game);
    game.practice->solvedTasks.Clear();
    scenes::PushKey(SDL_SCANCODE_F1);
    FramesUntilIdle(game);
    SDL_Surface* helpAlone = SDL_DuplicateSurface(CFramework::GetInstance()->screen);
    scenes::PushKey(SDL_SCANCODE_F1);
    FramesUntilIdle(game);
    if (helpAlone == nullptr)
    {
        std::fprintf(stderr, "help-solved.png: no copy of the frame: %s\n", SDL_GetError());
        ++failures;
        return;
    }

    CApple& lost = scenes::AddApple(game, 100.0f - CApple::CELL_SIZE / 2.0f, 300.0f, true, 0);
    lost.lhs = 7;
    lost.op = 'x';
    lost.rhs = 8;
    lost.result = 56;
    game.practice->solvedTasks.Show(lost, game.playTime);
    scenes::ClearField(game);
    Frame(game);
    if (game.practice->solvedTasks.Count() != 1)
    {
        std::fprintf(stderr, "solved.png: expected one solved task, got %d\n", game.practice->solvedTasks.Count());
        ++failures;
    }
    else
    {
        Save("solved.png");
        const SDL_Rect plate = game.practice->solvedTasks.At(0).at;
        scenes::PushKey(SDL_SCANCODE_F1);
        FramesUntilIdle(game);
        Save("help-solved.png");
        if (SameInside(CFramework::GetInstance()->screen, helpAlone, plate))
        {
            std::printf("help-solved.png: the help covers the solved task\n");
        }
        else
        {
            std::fprintf(stderr, "help-solved.png: the solved task shows where the help lies\n");
            ++failures;
        }
        scenes::PushKey(SDL_SCANCODE_F1);
        FramesUntilIdle(game);
        if (game.practice->solvedTasks.Count() != 1)
        {
            std::fprintf(stderr, "help-solved.png: the solved task did not come back with the game\n");
            ++failures;
        }
    }
    SDL_FreeSurface(helpAlone);
    game.practice->solvedTasks.Clear();
}

void GameOver(CGame& game)
{
    for (CHorse& horse : game.horses)
        horse.hits = CHorse::MAX_HITS;
    for (int i = 0; i < 5 && game.state != STATE_GAME_OVER; ++i)
        Frame(game);
    Frame(game);
    if (game.state != STATE_GAME_OVER)
    {
        std::fprintf(stderr, "gameover.png: the game did not end\n");
        ++failures;
    }
    Save("gameover.png");
}

} // namespace

int main(int argc, char* argv[])
{
    // --ueben pictures the same screens in practice mode.
    const bool practice = argc > 1 && std::strcmp(argv[1], "--ueben") == 0;
    if (practice)
    {
        --argc;
        ++argv;
    }
    if (argc > 3)
    {
        std::fprintf(stderr, "usage: %s [--ueben] [OUTPUT_FOLDER [GAME_FOLDER]]\n", argv[0]);
        return 2;
    }
    outputFolder = scenes::Absolute(argc > 1 ? argv[1] : "screens");
    std::error_code error;
    std::filesystem::create_directories(outputFolder, error);
    if (error)
    {
        std::fprintf(stderr, "%s: %s\n", outputFolder.c_str(), error.message().c_str());
        return 1;
    }

    scenes::UseDummyDrivers();
    if (!scenes::EnterGameFolder(argc > 2 ? argv[2] : ""))
        return 1;
    scenes::TempDataFolder data;
    if (!data.ok())
        return 1;

    {
        CGame game;
        game.practiceMode = practice;
        if (!scenes::StartGame(game))
            return 1;
        scenes::InsertSampleScores();

        StartPage(game);
        Playing(game);
        HelpOverPlay(game);
        // Solved tasks are practice mode's.
        if (game.practice != nullptr)
            HelpOverSolvedTask(game);
        GameOver(game);

        scenes::StopGame(game);
    }
    return failures == 0 ? 0 : 1;
}
