// SPDX-License-Identifier: GPL-3.0-or-later
// Ombrelux: start the framework, load and run the game, shut down in order.
// The program takes no options; its arguments are ignored.
#include <SDL.h>

#include <cstdlib>

#include "game/CGame.h"
#include "shell/CFramework.h"

int main(int argc, char* argv[])
{
    (void)argc;
    (void)argv;

    if (!CFramework::GetInstance()->Init())
    {
        CFramework::GetInstance()->Shutdown();
        std::exit(1);
    }

    {
        CGame game;
        game.Load();
        game.Run();
        game.Unload();
        CFramework::GetInstance()->Shutdown();
        CFramework::DestroyInstance();
    }
    return 0;
}
