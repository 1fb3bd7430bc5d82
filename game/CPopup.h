// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

class CSprite;

// A short-lived picture where an apple left the game: the points it earned
// (frames 0 to 4 for 100 to 500) or the mark of a hit on a horse (frame 5).
// It sinks for about a second and vanishes; it owns no surface.
class CPopup
{
public:
    // Places a new pop-up of the given frame at a removed apple's position.
    void Init(CSprite* sheet, int left, int top, int shownFrame);

    static constexpr int HIT_FRAME = 5;
    static constexpr double LIFETIME = 1.0;
    static constexpr float SINK_SPEED = 20.0f;
    static constexpr float BOTTOM = 590.0f;

    CSprite* sprite = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    int frame = 0;
    double age = 0.0;
    SDL_Rect rect{0, 0, 0, 0};
};
