// SPDX-License-Identifier: GPL-3.0-or-later
// Ombrelux: start the framework, load and run the game, shut down in order.
// One option: --ueben starts the practice mode; other arguments are ignored.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "game/CGame.h"
#include "shell/CFramework.h"

int main(int argc, char* argv[])
{
    bool practice = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--ueben") == 0)
            practice = true;

    if (!CFramework::GetInstance()->Init())
    {
        CFramework::GetInstance()->Shutdown();
        std::exit(1);
    }

    {
        CGame game;
        game.practiceMode = practice;
        game.Load();
        game.Run();
        game.Unload();
        CFramework::GetInstance()->Shutdown();
        CFramework::DestroyInstance();
    }
    return 0;
}
