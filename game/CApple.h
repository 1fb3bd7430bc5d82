// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <string>

class CSprite;

// One falling apple with its task ("7 x 8", "56 : 7"). It is created above
// the screen, falls at 20 pixels per second while its 20-frame animation runs,
// and leaves the game when it is answered, reaches a horse or falls out at
// the bottom. The apple in the game's list owns its rendered task text
// (label); whoever removes the apple from the list frees it, exactly once.
class CApple
{
public:
    // Sets up a fresh apple with a new task and its rendered label. Without
    // loaded fonts, or when the text cannot be rendered, the program ends.
    void Init(CSprite* sprite, int range, float x, float y, bool multiply);
    // The same with a task chosen elsewhere (practice mode): lhs op rhs as
    // shown ("7 x 8" or "56 : 7") and the result that strikes it.
    void InitWithTask(CSprite* sprite, int range, float x, float y, int lhs, char op, int rhs, int result);
    // Draws a new task from range and multiply into task and result.
    void MakeTask();
    // Centres the label on the 64x64 cell: 0 when measured, 1 when not.
    int CenterLabel();
    // Falls and animates by the frame time; clears alive below y 590.
    void Move();
    // Seconds of falling from where the apple is now until its whole task is
    // on the screen (0 when it is already).
    double SecondsUntilReadable() const;
    // Draws the apple's frame and its label onto the back buffer.
    void Draw();

    static constexpr int CELL_SIZE = 64;
    static constexpr int FRAME_COUNT = 20;
    static constexpr float FALL_SPEED = 20.0f;
    static constexpr float ANIMATION_SPEED = 20.0f;
    static constexpr float BOTTOM = 590.0f;

    CSprite* sprite = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float frame = 0.0f;
    bool alive = false;
    SDL_Rect rect{0, 0, 0, 0};
    SDL_Rect labelRect{0, 0, 0, 0};
    SDL_Surface* label = nullptr;
    SDL_Color paleColor{243, 242, 255, 255};
    SDL_Color labelColor{255, 255, 255, 255};
    SDL_Color greenColor{80, 180, 80, 255};
    std::string task;
    int result = -1;
    // The task's numbers as shown ("56 : 7" is 56, ':', 7), for the record.
    int lhs = 0;
    char op = 'x';
    int rhs = 0;
    // The game's play time when the apple appeared (see CGame::playTime),
    // and when its whole task could first be read on the screen.
    double spawnedAt = 0.0;
    double readableAt = 0.0;
    int labelOffsetX = 0;
    int labelOffsetY = 0;
    int range = 10;
    bool multiply = true;

private:
    void Place(CSprite* sprite, int range, float x, float y, bool multiply);
    void RenderLabel();
};
