// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

class CSprite;

enum
{
    SIDE_LEFT = 1,
    SIDE_RIGHT = 2
};

// One of the two horses at the bottom of the screen. Each has three lives;
// its hits (0 to 3) are also the frame of its picture and of its lives
// indicator. Horses never move.
class CHorse
{
public:
    // Places the horse with full lives: left at x 10, right 10 pixels from the
    // right edge, both standing 5 pixels above the bottom.
    void Init(int horseSide, CSprite* sheet);

    static constexpr int MAX_HITS = 3;

    CSprite* sprite = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    int hits = 0;
    bool alive = true;
    SDL_Rect rect{0, 0, 0, 0};
    int side = SIDE_LEFT;
};
