// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CFramework.h"

#include <cstdio>

#include "media/CMyFont.h"
#include "media/CMySound.h"
#include "media/CSprite.h"
#include "platform/CPlatform.h"
#include "shell/ShowError.h"

CFramework::CFramework()
    : screen(nullptr), handCursorImage(nullptr), arrowCursorImage(nullptr),
      texture(nullptr), renderer(nullptr), window(nullptr), keyState(nullptr),
      desktopRect{0, 0, 0, 0}, startButton{0, 0, 0, 0},
      arrowCursor(nullptr), handCursor(nullptr)
{
}

bool CFramework::Fail(const char* message)
{
    ShowError(SDL_GetError(), message);
    Shutdown();
    return false;
}

bool CFramework::Init()
{
    handCursor = nullptr;
    arrowCursor = nullptr;
    handCursorImage = nullptr;
    arrowCursorImage = nullptr;

    // One event per frame, and an empty queue answers "no event" at once:
    // SDL would otherwise end every poll cycle with a sentinel event of its
    // own, which costs a frame of its own after each batch of input. With
    // the override priority the hint is always taken.
    SDL_SetHintWithPriority(SDL_HINT_POLL_SENTINEL, "0", SDL_HINT_OVERRIDE);

    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) == -1)
        return Fail("SDL konnte nicht initialisiert werden!");

    // Without a display SDL falls back to a driver that shows nothing to
    // anybody; the game would then run unseen until killed. Only a driver
    // asked for by name (the tests, the benchmark) may do that.
    if (!VideoDriverChosen() && DriverShowsNothing(SDL_GetCurrentVideoDriver()))
    {
        ShowError("kein Bildschirm gefunden", "SDL konnte nicht initialisiert werden!");
        Shutdown();
        return false;
    }

    window = SDL_CreateWindow("Ombrelux", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              0, 0, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window == nullptr)
        return Fail("Fenster konnte nicht erzeugt werden!");
    CPlatform::SetWindowIcon(window);

    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr)
        return Fail("Rendering Kontext konnte nicht erzeugt werden!");

    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "linear");
    SDL_RenderSetLogicalSize(renderer, SCREEN_WIDTH, SCREEN_HEIGHT);

    screen = SDL_CreateRGBSurface(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32,
                                  0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (screen == nullptr || texture == nullptr)
        return Fail("Videomode konnte nicht gesetzt werden!");

    keyState = SDL_GetKeyboardState(nullptr);

    if (!CMySound::GetInstance()->OpenAudio())
        return false;

    CMyFont* fonts = CMyFont::GetInstance();
    if (TTF_Init() == -1)
    {
        ShowError(SDL_GetError(), "Konnte SDL_ttf nicht initialisieren!");
        return false;
    }
    fonts->Load("fonts/FreeSans.ttf");

    InitDisplayGeometry();
    return InitCursors() == CURSOR_OK;
}

bool CFramework::DriverShowsNothing(const char* driver)
{
    return driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
}

bool CFramework::VideoDriverChosen()
{
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return chosen != nullptr && chosen[0] != '\0';
}

SDL_Rect CFramework::ComputeStartButton(int desktopWidth, int desktopHeight)
{
    SDL_Rect button{0, 0, 0, 0};
    const double W = desktopWidth;
    const float H = static_cast<float>(desktopHeight);

    if (desktopWidth * 3 >= desktopHeight * 4)
    {
        // 4:3 or wider: the picture fills the desktop's height, bars left and right.
        float scale = static_cast<float>(600.0 / H);
        float areaW = static_cast<float>(800.0 / scale);
        int leftBar = static_cast<int>((W - areaW) * 0.5);
        button.y = static_cast<int>(H * 0.87);
        button.x = static_cast<int>(leftBar + areaW * 0.7);
        button.h = static_cast<int>(static_cast<float>(H * 0.95) - button.y);
        button.w = static_cast<int>(static_cast<float>(leftBar + areaW * 0.9) - button.x);
    }
    else
    {
        // Narrower than 4:3 (5:4 and the like): the renderer fills the width
        // and puts its bars above and below, so the button follows that.
        float scale = static_cast<float>(800.0 / W);
        float areaH = static_cast<float>(600.0 / scale);
        int topBar = static_cast<int>((H - areaH) * 0.5);
        button.x = static_cast<int>(W * 0.7);
        button.y = static_cast<int>(topBar + areaH * 0.87);
        button.w = static_cast<int>(static_cast<float>(W * 0.9) - button.x);
        button.h = static_cast<int>(static_cast<float>(topBar + areaH * 0.95) - button.y);
    }
    return button;
}

void CFramework::InitDisplayGeometry()
{
    desktopRect = SDL_Rect{0, 0, 0, 0};

    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
    {
        LogError(SDL_GetError(), "Fenstergröße konnte nicht ermittelt werden!");
        return;
    }
    desktopRect.w = mode.w;
    desktopRect.h = mode.h;
    startButton = ComputeStartButton(mode.w, mode.h);
}

// Loads a cursor bitmap; the caller owns the surface (null on failure).
static SDL_Surface* LoadCursorImage(const char* path)
{
    SDL_Surface* image = CSprite::LoadBitmap(path);
    if (image != nullptr)
        SDL_SetColorKey(image, SDL_TRUE, SDL_MapRGB(image->format, 255, 0, 255));
    return image;
}

int CFramework::InitCursors()
{
    int handCode = CURSOR_OK;
    // A video driver without any cursors (the headless dummy driver) has no
    // default cursor either; the game then runs with none of its own.
    const bool driverHasCursors = SDL_GetDefaultCursor() != nullptr;

    handCursorImage = LoadCursorImage("ImgData/cur_hand.bmp");
    if (handCursorImage == nullptr)
    {
        ShowError(SDL_GetError(), "Mouse Zeiger Bitmap \"Hand\" konnte nicht geladen werden!");
        handCode = CURSOR_HAND_IMAGE_FAILED;
    }
    else if (driverHasCursors)
    {
        handCursor = SDL_CreateColorCursor(handCursorImage, 24, 3);
        if (handCursor == nullptr)
        {
            ShowError(SDL_GetError(), "Mouse Zeiger \"Hand\" konnte nicht erstellt werden!");
            handCode = CURSOR_HAND_CREATE_FAILED;
        }
    }

    arrowCursorImage = LoadCursorImage("ImgData/cur_std.bmp");
    if (arrowCursorImage == nullptr)
    {
        ShowError(SDL_GetError(), "Mouse Zeiger Bitmap \"Pfeil\" konnte nicht geladen werden!");
        return CURSOR_ARROW_IMAGE_FAILED;
    }
    if (!driverHasCursors)
        return handCode;
    arrowCursor = SDL_CreateColorCursor(arrowCursorImage, 9, 6);
    if (arrowCursor == nullptr)
    {
        ShowError(SDL_GetError(), "Mouse Zeiger \"Pfeil\" konnte nicht erstellt werden!");
        return CURSOR_ARROW_CREATE_FAILED;
    }
    SDL_SetCursor(arrowCursor);
    return handCode;
}

void CFramework::Present()
{
    SDL_UpdateTexture(texture, nullptr, screen->pixels, screen->pitch);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void CFramework::Shutdown()
{
    if (handCursor != nullptr)
    {
        SDL_FreeCursor(handCursor);
        handCursor = nullptr;
    }
    if (handCursorImage != nullptr)
    {
        SDL_FreeSurface(handCursorImage);
        handCursorImage = nullptr;
    }
    if (arrowCursor != nullptr)
    {
        SDL_FreeCursor(arrowCursor);
        arrowCursor = nullptr;
    }
    if (arrowCursorImage != nullptr)
    {
        SDL_FreeSurface(arrowCursorImage);
        arrowCursorImage = nullptr;
    }

    CMySound::GetInstance()->Release();
    CMySound::DestroyInstance();

    CMyFont::GetInstance()->Release();
    CMyFont::DestroyInstance();

    // SDL_Quit would close the window, but not every SDL version takes the
    // renderer and its texture along, and none frees the back buffer: release
    // all four here so a finished game leaves nothing behind.
    if (screen != nullptr)
    {
        SDL_FreeSurface(screen);
        screen = nullptr;
    }
    if (texture != nullptr)
    {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (renderer != nullptr)
    {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window != nullptr)
    {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    keyState = nullptr;

    SDL_Quit();
}
