// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include "shell/TSingleton.h"

// The frame clock: every mover multiplies its speed by delta, the seconds
// between the two most recent updates. Ticks come from SDL_GetTicks in the
// game; tests install their own tick source to drive time frame by frame.
class CTimer : public TSingleton<CTimer>
{
public:
    using TickSource = Uint32 (*)();

    CTimer();

    // Reads the clock: now = ticks / 1000, delta = now - last, last = now.
    void Update();

    // nullptr restores SDL_GetTicks.
    static void SetTickSource(TickSource source);

    float delta;
    float now;
    float last;

private:
    static float ReadSeconds();
    inline static TickSource tickSource = nullptr;
};
