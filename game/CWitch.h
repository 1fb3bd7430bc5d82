// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <list>

class CSprite;

// The witch on the branch of the tree. She blinks at irregular intervals and,
// when an answer strikes apples, casts for 0.7 seconds: her casting frame,
// seven yellow and red lines to every struck apple, and a flash at her wand.
class CWitch
{
public:
    // Eye phases, kept in frame.
    static constexpr float FRAME_REST = 0.0f;
    static constexpr float FRAME_BLINK = 1.0f;
    static constexpr float FRAME_CAST = 2.0f;
    static constexpr double BLINK_TIME = 0.5;
    static constexpr double CAST_TIME = 0.7;

    // Loads both sheets (fatal when one is missing).
    void Init();
    // Replaces the targets with the given rectangles, in their order.
    void SetTargets(std::list<SDL_Rect> newTargets);
    // Advances the eye phase by the frame time.
    void Update();
    // Draws the witch and, while casting, her lightning and the flash.
    void Draw();
    // Seven lines from the wand to every rectangle, alternating yellow and red.
    void DrawLightning(const std::list<SDL_Rect>& strikes);

    CSprite* eyeSprite = nullptr;
    CSprite* flashSprite = nullptr;
    float frame = 0.0f;
    std::list<SDL_Rect> targets;
    double timer = 0.0;
};

// The rest between two blinks, stepped by whole seconds after each blink and
// brought back to 3.5 when it leaves the open range 1 to 6. It lives for the
// whole run, outside any game.
extern double blinkInterval;
// Direction of the next step of blinkInterval: true adds, false subtracts.
extern bool blinkStepUp;
