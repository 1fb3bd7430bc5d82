// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CTimer.h"

CTimer::CTimer() : delta(0.0f), now(0.0f), last(ReadSeconds())
{
}

float CTimer::ReadSeconds()
{
    Uint32 ticks = tickSource != nullptr ? tickSource() : SDL_GetTicks();
    return static_cast<float>(ticks / 1000.0);
}

void CTimer::Update()
{
    float t = ReadSeconds();
    now = t;
    delta = t - last;
    last = t;
}

void CTimer::SetTickSource(TickSource source)
{
    tickSource = source;
}
