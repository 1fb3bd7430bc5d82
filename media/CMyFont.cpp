// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/CMyFont.h"

#include "shell/ShowError.h"

// Opens one font file at three sizes and closes the handles again. SDL_ttf must be initialised
// before Load, and loaded turns true only once all three handles are open.
CMyFont::CMyFont()
    : smallFont(nullptr), largeFont(nullptr), displayFont(nullptr), smallSize(12), largeSize(18), displaySize(28),
      loaded(false)
{
}

bool CMyFont::Load(const char* path)
{
    smallFont = TTF_OpenFont(path, smallSize);
    largeFont = TTF_OpenFont(path, largeSize);
    displayFont = TTF_OpenFont(path, displaySize);
    if (smallFont != nullptr && largeFont != nullptr && displayFont != nullptr)
    {
        loaded = true;
        return true;
    }
    // No return follows, so FatalError must not come back.
    FatalError(SDL_GetError(), "Konnte Schriftart nicht laden!");
}

void CMyFont::Release()
{
    if (smallFont != nullptr)
    {
        TTF_CloseFont(smallFont);
        smallFont = nullptr;
    }
    if (largeFont != nullptr)
    {
        TTF_CloseFont(largeFont);
        largeFont = nullptr;
    }
    if (displayFont != nullptr)
    {
        TTF_CloseFont(displayFont);
        displayFont = nullptr;
    }
    loaded = false;
    // Comes last, because fonts must be closed before SDL_ttf quits.
    TTF_Quit();
}
