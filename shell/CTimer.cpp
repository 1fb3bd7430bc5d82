// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CTimer.h"

CTimer::CTimer() : delta(0.0), now(0.0), last(0.0), lastTicks(ReadTicks())
{
    last = static_cast<double>(lastTicks) / 1000.0;
}

Uint64 CTimer::ReadTicks()
{
    return tickSource != nullptr ? tickSource() : SDL_GetTicks64();
}

void CTimer::Update()
{
    const Uint64 ticks = ReadTicks();
    now = static_cast<double>(ticks) / 1000.0;
    // A source that went back (a test resetting its clock) gives no time.
    delta = ticks >= lastTicks ? static_cast<double>(ticks - lastTicks) / 1000.0 : 0.0;
    last = now;
    lastTicks = ticks;
}

void CTimer::SetTickSource(TickSource source)
{
    tickSource = source;
}
