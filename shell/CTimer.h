// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include "shell/TSingleton.h"

// The frame clock: every mover multiplies its speed by delta, the seconds
// between the two most recent updates. Ticks come from SDL_GetTicks64 in the
// game; tests install their own tick source to drive time frame by frame.
// Ticks are a 64-bit count of milliseconds and seconds a double, so that a
// 50 ms frame measures 50 ms after a week of play as in the first second,
// and no count wraps.
class CTimer : public TSingleton<CTimer>
{
public:
    using TickSource = Uint64 (*)();

    CTimer();

    // Reads the clock: now = ticks / 1000, delta = now - last, last = now.
    void Update();

    // nullptr restores SDL_GetTicks64.
    static void SetTickSource(TickSource source);

    double delta;
    double now;
    double last;

private:
    static Uint64 ReadTicks();
    // The tick count of the most recent update: delta is taken from whole
    // milliseconds, exact at any count.
    Uint64 lastTicks;
    inline static TickSource tickSource = nullptr;
};
