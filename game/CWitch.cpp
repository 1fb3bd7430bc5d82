// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/CWitch.h"

#include <cstdlib>

#include "game/DrawLine.h"
#include "media/CSprite.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"
#include "shell/CalendarTime.h"

// Runs the witch's eye phases on one timer and draws the sheet frame that matches. Update switches
// between rest and blink, and ends a cast once its time is over, but never starts one. Draw adds
// lightning and flash while the casting frame is set, using the targets last given to SetTargets.
// Init must come first, since Draw uses both sprites.
double blinkInterval = 3.5;
bool blinkStepUp = false;

void CWitch::Init()
{
    frame = FRAME_REST;
    timer = 0.0f;

    eyeSprite = new CSprite();
    eyeSprite->LoadSheet("ImgData/witchey.bmp", 3, 204, 320);
    eyeSprite->SetColorKey();

    flashSprite = new CSprite();
    flashSprite->LoadSheet("ImgData/flashbgr.bmp", 0, 32, 32);
    flashSprite->SetColorKey();
    // The alpha value of 146 out of 255 takes effect only with blending on.
    SDL_SetSurfaceBlendMode(flashSprite->image, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(flashSprite->image, 146);
}

void CWitch::SetTargets(std::list<SDL_Rect> newTargets)
{
    targets.clear();
    for (const SDL_Rect& target : newTargets)
        targets.push_back(target);
}

void CWitch::Update()
{
    timer += CTimer::GetInstance()->delta;

    // Steps of 0 or 1 keep the interval on halves: 5.5 plus 1 gives 6.5, which the next Update
    // turns into 3.5.
    if (blinkInterval <= 1.0 || blinkInterval >= 6.0)
        blinkInterval = 3.5;

    if (frame != FRAME_CAST)
    {
        if (timer >= blinkInterval)
        {
            timer = 0.0;
            frame = FRAME_BLINK;
        }
        if (frame == FRAME_BLINK && timer >= BLINK_TIME)
        {
            timer = 0.0;
            frame = FRAME_REST;
            std::srand(CalendarSeconds());
            int step = std::rand() % 2;
            if (blinkStepUp)
                blinkInterval += step;
            else
                blinkInterval -= step;
            blinkStepUp = !blinkStepUp;
        }
    }
    else if (timer >= CAST_TIME)
    {
        timer = 0.0;
        std::srand(CalendarSeconds() + static_cast<unsigned>(std::rand() % 65365));
        // Gives 0 or 1, so a cast ends in either rest or a blink.
        frame = static_cast<float>(std::rand() % 2);
    }
}

void CWitch::Draw()
{
    eyeSprite->dest.x = 314;
    eyeSprite->dest.y = 276;
    eyeSprite->DrawFrame(static_cast<int>(frame));

    if (frame == FRAME_CAST)
    {
        DrawLightning(targets);
        flashSprite->dest.x = 364;
        flashSprite->dest.y = 308;
        flashSprite->Draw();
    }
}

void CWitch::DrawLightning(const std::list<SDL_Rect>& strikes)
{
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    for (const SDL_Rect& r : strikes)
        for (int i = 0; i < 7; ++i)
            DrawLine(screen, static_cast<float>(378 + i), 322.0f, static_cast<float>(r.x + i + 32),
                     static_cast<float>(r.y + 32), i % 2 == 0 ? 255 : 0);
}
