// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/CMyFont.h"

#include "shell/ShowError.h"

CMyFont::CMyFont()
    : smallFont(nullptr), largeFont(nullptr), smallSize(12), largeSize(18), loaded(false)
{
}

bool CMyFont::Load(const char* path)
{
    smallFont = TTF_OpenFont(path, smallSize);
    largeFont = TTF_OpenFont(path, largeSize);
    if (smallFont != nullptr && largeFont != nullptr)
    {
        loaded = true;
        return true;
    }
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
    loaded = false;
    TTF_Quit();
}
