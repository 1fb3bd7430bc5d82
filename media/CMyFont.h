// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL_ttf.h>

#include "shell/TSingleton.h"

// The game's one TrueType font, opened at two sizes: 12 point for tasks,
// score and highscores, 18 point for the player's name. Every text is
// rendered bold and white with SDL_ttf and kept in a surface by whoever
// shows it, so it is rendered again only when it changes. The handles are
// closed by Release, called from CFramework::Shutdown.
class CMyFont : public TSingleton<CMyFont>
{
public:
    CMyFont();

    // Opens the file at both sizes. A font that does not open is fatal
    // ("Konnte Schriftart nicht laden!"), so this returns true or not at all.
    bool Load(const char* path);

    // Closes both fonts (each if open) and quits SDL_ttf.
    void Release();

    TTF_Font* smallFont;
    TTF_Font* largeFont;
    int smallSize;
    int largeSize;
    bool loaded;
};
