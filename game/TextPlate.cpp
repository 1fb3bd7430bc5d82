// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/TextPlate.h"

#include "shell/ShowError.h"

// Renders the text to a surface of its own, then copies it onto a filled, larger one and frees the
// first. A 100 by 30 text with padding 12 and 5 gives a 124 by 40 plate. A failed fill or copy is
// logged, yet the plate is still returned.
SDL_Surface* RenderTextPlate(TTF_Font* font, const char* text, int padX, int padY, SDL_Color plate)
{
    static const SDL_Color WHITE{255, 255, 255, 255};
    // The style stays set on the caller's font afterwards.
    TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text, WHITE);
    if (rendered == nullptr)
    {
        LogError(SDL_GetError(), "Text Rendern gescheitert!");
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, rendered->w + 2 * padX, rendered->h + 2 * padY, 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
    {
        LogError(SDL_GetError(), "Text Rendern gescheitert!");
        SDL_FreeSurface(rendered);
        return nullptr;
    }
    if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, plate.r, plate.g, plate.b)) != 0)
        LogError(SDL_GetError(), "Text Rendern gescheitert!");
    // The blit ignores this width and height.
    SDL_Rect at{padX, padY, 0, 0};
    if (SDL_UpperBlit(rendered, nullptr, surface, &at) != 0)
        LogError(SDL_GetError(), "Text in den Bildschirm blitten schlug fehl!");
    SDL_FreeSurface(rendered);
    return surface;
}
