// SPDX-License-Identifier: GPL-3.0-or-later
// A short game of the real game object, played headless by a script, for
// tests that watch the whole process from outside (the no-network test
// traces it). It runs what main runs (the framework, CGame's Load and
// Unload) with the game's own frames, in practice mode with --ueben, and
// drives it the way a child does, through SDL's event queue: a name, F5,
// the answer of the lowest apple and Space a few times, then both horses
// out; at game over Return plays the next game, after that F2 goes back to
// the start page. The frame clock is the script's, so the games take a few
// seconds whatever the machine's load; the calendar second the tasks are
// seeded with stands still as in the screens tool (tools/Scenes.h), while
// the record keeps the real times.
//
// Usage: ombrelux_scripted_game GAME_FOLDER DATA_FOLDER NAME [--ueben]
//   GAME_FOLDER  holds ImgData/, Sound/ and fonts/ (a build folder)
//   DATA_FOLDER  holds Kvimbo/score/ (the scores go there)
// Prints "Spiele: <n>, Punkte: <p>" and ends with 0 when every game came
// to game over, 1 otherwise.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/CGame.h"
#include "platform/CPlatform.h"
#include "tools/Scenes.h"

static void PushNumber(int number)
{
    for (char digit : std::to_string(number))
        scenes::PushKey(digit == '0' ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (digit - '1')));
    scenes::PushKey(SDL_SCANCODE_SPACE);
}

static void Frames(CGame& game, int count, Uint32 milliseconds)
{
    for (int i = 0; i < count; ++i)
    {
        scenes::AdvanceTicks(milliseconds);
        game.RunFrame();
    }
}

// One game from the playing screen to game over: answers the lowest apple
// now and then, then puts both horses out. True when it reached game over.
static bool PlayToGameOver(CGame& game)
{
    for (int answered = 0; answered < 4; ++answered)
    {
        Frames(game, 40, 100);
        const CApple* lowest = nullptr;
        for (const CApple& apple : game.apples)
            if (apple.alive && (lowest == nullptr || apple.y > lowest->y))
                lowest = &apple;
        if (lowest != nullptr)
            PushNumber(lowest->result);
        // The game takes one event per frame.
        Frames(game, 5, 16);
    }
    for (CHorse& horse : game.horses)
    {
        horse.hits = CHorse::MAX_HITS;
        horse.alive = false;
    }
    Frames(game, 5, 16);
    return game.state == STATE_GAME_OVER;
}

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "Aufruf: %s SPIELORDNER DATENORDNER NAME [--ueben]\n", argv[0]);
        return 2;
    }
    const bool practice = argc > 4 && std::strcmp(argv[4], "--ueben") == 0;
    if (chdir(argv[1]) != 0)
    {
        std::perror(argv[1]);
        return 1;
    }
    CPlatform::OverrideDataFolder(argv[2]);
    scenes::SetTicks(1000);

    int games = 0;
    long long points = 0;
    bool allOver = true;
    CGame game;
    game.practiceMode = practice;
    if (!scenes::StartGame(game))
        return 1;
    Frames(game, 5, 16);
    scenes::PushText(argv[3]);
    scenes::PushKey(SDL_SCANCODE_F5);
    Frames(game, 5, 16);
    for (int round = 0; round < 2 && game.state == STATE_PLAYING; ++round)
    {
        const bool over = PlayToGameOver(game);
        allOver = allOver && over;
        games += over ? 1 : 0;
        points += game.score;
        // Return: the next game; after the last, F2 to the start page.
        scenes::PushKey(round == 0 ? SDL_SCANCODE_RETURN : SDL_SCANCODE_F2);
        Frames(game, 5, 16);
    }
    allOver = allOver && games == 2 && game.state == STATE_START;
    // The start page reads the best three again: give it time.
    Frames(game, 30, 100);
    scenes::StopGame(game);
    std::printf("Spiele: %d, Punkte: %lld\n", games, points);
    return allOver ? 0 : 1;
}
