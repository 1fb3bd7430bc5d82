// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/CHorse.h"

#include "media/CSprite.h"
#include "shell/CFramework.h"

// Derives the horse's bottom-corner position from the screen size and one frame of its sheet, so
// the sheet must be non-null with its frame size already set.
void CHorse::Init(int horseSide, CSprite* sheet)
{
    side = horseSide;
    sprite = sheet;
    alive = true;
    hits = 0;

    const SDL_Surface* screen = CFramework::GetInstance()->screen;
    const int width = screen != nullptr ? screen->w : SCREEN_WIDTH;
    const int height = screen != nullptr ? screen->h : SCREEN_HEIGHT;

    // For example, a frame 100 wide on a screen 800 wide starts at 690 on the right.
    x = side == SIDE_LEFT ? 10.0f : static_cast<float>(width - sprite->frameWidth - 10);
    y = static_cast<float>(height - sprite->frameHeight - 5);
    rect = SDL_Rect{static_cast<int>(x), static_cast<int>(y), sprite->frameWidth, sprite->frameHeight};
}
