// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL_ttf.h>

#include "shell/TSingleton.h"

// The game's one TrueType font, opened at three sizes: 12 point for tasks,
// score and highscores, 18 point for the player's name, 28 point for the
// solved tasks practice mode shows after a miss. Every text is
// rendered bold and white with SDL_ttf and kept in a surface by whoever
// shows it, so it is rendered again only when it changes. The handles are
// closed by Release, called from CFramework::Shutdown.
class CMyFont : public TSingleton<CMyFont>
{
public:
    CMyFont();

    // Opens the file at every size. A font that does not open is fatal
    // ("Konnte Schriftart nicht laden!"), so this returns true or not at all.
    bool Load(const char* path);

    // Closes every font (each if open) and quits SDL_ttf.
    void Release();

    TTF_Font* smallFont;
    TTF_Font* largeFont;
    TTF_Font* displayFont;
    int smallSize;
    int largeSize;
    int displaySize;
    bool loaded;
};
