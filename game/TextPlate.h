// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

// White bold text on a plate of one colour, so that it reads on the bright
// sky and the tree: the practice mode's mark and its solved tasks. The text
// stands padX pixels from the left and right edges and padY from the top and
// bottom. Returns a new surface the caller owns, or nullptr (with one line
// on standard error) when the text cannot be rendered.
SDL_Surface* RenderTextPlate(TTF_Font* font, const char* text, int padX, int padY, SDL_Color plate);
