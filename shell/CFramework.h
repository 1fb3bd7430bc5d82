// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include "shell/TSingleton.h"

// Results of CFramework::InitCursors.
enum
{
    CURSOR_OK = 0,
    CURSOR_HAND_IMAGE_FAILED = 1,
    CURSOR_HAND_CREATE_FAILED = 2,
    CURSOR_ARROW_IMAGE_FAILED = 3,
    CURSOR_ARROW_CREATE_FAILED = 4
};

constexpr int SCREEN_WIDTH = 800;
constexpr int SCREEN_HEIGHT = 600;

// Owns the display: SDL, the full-screen window, the renderer that letterboxes
// the 800x600 picture onto the desktop, the back buffer every part of the game
// draws on, the start button's place in window pixels and the two cursors.
// Init also opens the audio device and loads the fonts, so one call prepares
// every library before the game loads.
class CFramework : public TSingleton<CFramework>
{
public:
    CFramework();

    // True when everything is ready; false after a failure already reported.
    bool Init();
    void InitDisplayGeometry();
    int InitCursors();
    void Present();
    // Releases cursors, sound, fonts and SDL; safe to run twice.
    void Shutdown();

    // True for a video driver whose window nobody sees (SDL's offscreen and
    // dummy drivers), and when there is no driver at all.
    static bool DriverShowsNothing(const char* driver);
    // True when the user named a video driver (SDL_VIDEODRIVER).
    static bool VideoDriverChosen();

    // Where the start button (x 560..720, y 522..570 of the 800x600 picture)
    // lies in window pixels on a desktop of the given size.
    static SDL_Rect ComputeStartButton(int desktopWidth, int desktopHeight);

    SDL_Surface* screen;
    SDL_Surface* handCursorImage;
    SDL_Surface* arrowCursorImage;
    SDL_Texture* texture;
    SDL_Renderer* renderer;
    SDL_Window* window;
    const Uint8* keyState;
    SDL_Rect desktopRect;
    SDL_Rect startButton;
    SDL_Cursor* arrowCursor;
    SDL_Cursor* handCursor;

private:
    bool Fail(const char* message);
};
