// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/CSprite.h"

#include "shell/CFramework.h"
#include "shell/ShowError.h"

CSprite::CSprite()
    : target(CFramework::GetInstance()->screen), image(nullptr), dest{0, 0, 0, 0},
      src{0, 0, 0, 0}, frameCount(0), frameWidth(0), frameHeight(0), framesPerRow(0)
{
}

[[noreturn]] static void FailBitmap(const char* path)
{
    char message[ERROR_BUFFER_SIZE];
    SDL_snprintf(message, sizeof(message), "Fehler beim Laden der Bitmap: %s", path);
    FatalError(SDL_GetError(), message);
}

// True when every pixel of a 32-bit image with an alpha channel is opaque.
static bool IsOpaque(SDL_Surface* image)
{
    const SDL_PixelFormat* format = image->format;
    if (format->BytesPerPixel != 4 || format->Amask == 0)
        return false;
    for (int y = 0; y < image->h; ++y)
    {
        const Uint32* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(image->pixels) + y * image->pitch);
        for (int x = 0; x < image->w; ++x)
            if ((row[x] & format->Amask) != format->Amask)
                return false;
    }
    return true;
}

SDL_Surface* CSprite::LoadBitmap(const char* path)
{
    // Opened apart from the loading, so that a missing file keeps SDL's
    // "Couldn't open <path>" as the reason.
    SDL_RWops* file = SDL_RWFromFile(path, "rb");
    if (file == nullptr)
        return nullptr;
    return SDL_LoadBMP_RW(file, 1);
}

void CSprite::Load(const char* path)
{
    image = LoadBitmap(path);
    if (image == nullptr)
        FailBitmap(path);

    PreferCopy(image);

    dest = SDL_Rect{0, 0, image->w, image->h};
}

void CSprite::PreferCopy(SDL_Surface* picture)
{
    if (IsOpaque(picture))
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
}

void CSprite::LoadSheet(const char* path, int count, int width, int height)
{
    Load(path);
    frameCount = count;
    frameWidth = width;
    frameHeight = height;
    src.w = frameWidth;
    src.h = frameHeight;
    if (frameWidth <= 0 || image->w < frameWidth)
    {
        SDL_SetError("Das Bild ist %d Pixel breit, ein Einzelbild aber %d Pixel", image->w,
                     frameWidth);
        FailBitmap(path);
    }
    framesPerRow = image->w / frameWidth;
}

void CSprite::SetColorKey()
{
    SDL_SetColorKey(image, SDL_TRUE, SDL_MapRGB(image->format, 255, 0, 255));
    // Run-length encoding skips the transparent runs instead of testing every
    // pixel against the key; the picture drawn is the same. Not for a picture
    // that blends its own alpha channel: SDL encodes that by alpha alone and
    // would draw the magenta.
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(image, &mode);
    if (image->format->Amask == 0 || mode == SDL_BLENDMODE_NONE)
        SDL_SetSurfaceRLE(image, 1);
}

void CSprite::Draw()
{
    SDL_UpperBlit(image, nullptr, target, &dest);
}

void CSprite::DrawFrame(int n)
{
    src.x = (n % framesPerRow) * frameWidth;
    src.y = (n / framesPerRow) * frameHeight;
    SDL_UpperBlit(image, &src, target, &dest);
}
