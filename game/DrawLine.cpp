// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/DrawLine.h"

#include <cmath>
#include <utility>

// Steps one pixel at a time along the longer axis and lets an error term decide when the shorter
// axis moves. From (0,0) to (4,2) it plots (0,0), (1,0), (2,1) and (3,1). A line of no length
// plots nothing.
void DrawLine(SDL_Surface* target, float startX, float startY, float endX, float endY, Uint8 green)
{
    const bool steep = std::fabs(endY - startY) > std::fabs(endX - startX);
    if (steep)
    {
        std::swap(startX, startY);
        std::swap(endX, endY);
    }
    if (startX > endX)
    {
        // After this swap the end left undrawn is the caller's start point.
        std::swap(startX, endX);
        std::swap(startY, endY);
    }

    const float dx = endX - startX;
    const float dy = std::fabs(endY - startY);
    float error = dx * 0.5f;
    const int yStep = startY < endY ? 1 : -1;
    int y = static_cast<int>(startY);
    const int runEnd = static_cast<int>(endX);

    const Uint32 colour = SDL_MapRGB(target->format, 255, green, 0);
    Uint32* pixels = static_cast<Uint32*>(target->pixels);
    // The pitch counts bytes, including any row padding, while pixels is indexed in 32-bit units.
    const int stride = target->pitch / 4;

    for (int x = static_cast<int>(startX); x < runEnd; ++x)
    {
        const int column = steep ? y : x;
        const int row = steep ? x : y;
        if (column >= 0 && column < target->w && row >= 0 && row < target->h)
            pixels[row * stride + column] = colour;
        error -= dy;
        if (error < 0)
        {
            y += yStep;
            error += dx;
        }
    }
}
