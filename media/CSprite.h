// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

// A picture of the game: a bitmap loaded from ImgData/, the surface it is
// drawn onto (always the back buffer), where it goes, and, for a sprite
// sheet, the geometry of its equal frames. Frame n lies at column
// n % framesPerRow and row n / framesPerRow, frame 0 at the top left.
class CSprite
{
public:
    // Takes the framework's back buffer as target; CFramework::Init must have run.
    CSprite();

    // Loads the bitmap into image (owned by this sprite, freed by the owner's
    // teardown) and sets dest to the whole image. A file that cannot be loaded
    // is fatal: "Fehler beim Laden der Bitmap: <path>", then the program ends.
    void Load(const char* path);
    // Load, then the frame geometry. An image narrower than one frame is
    // rejected with the same fatal report.
    void LoadSheet(const char* path, int frameCount, int frameWidth, int frameHeight);
    // Makes pure magenta (255, 0, 255) transparent.
    void SetColorKey();
    // Draws the whole image at dest.
    void Draw();
    // Draws frame n at dest.
    void DrawFrame(int n);

    // Reads a Windows bitmap file. The caller owns the surface; null when the
    // file cannot be opened or read, with SDL's error text saying which.
    static SDL_Surface* LoadBitmap(const char* path);

    // A 32-bit bitmap loads with blending on. Where every pixel is opaque,
    // blending cannot change a pixel, so it is switched off and the blit
    // becomes a plain copy.
    static void PreferCopy(SDL_Surface* picture);

    SDL_Surface* target;
    SDL_Surface* image;
    SDL_Rect dest;
    SDL_Rect src;
    int frameCount;
    int frameWidth;
    int frameHeight;
    int framesPerRow;
};
