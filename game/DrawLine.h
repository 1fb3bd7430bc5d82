// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

// Plots a line of colour (255, green, 0) straight into the pixel memory of a
// 32-bit surface, with Bresenham's algorithm in floating point. Points
// outside the surface are skipped one by one; the far end point is not drawn.
void DrawLine(SDL_Surface* target, float startX, float startY, float endX, float endY, Uint8 green);
