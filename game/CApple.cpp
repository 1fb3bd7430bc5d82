// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/CApple.h"

#include <cstdlib>

#include "media/CMyFont.h"
#include "media/CSprite.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"
#include "shell/CalendarTime.h"
#include "shell/ShowError.h"

// Makes a falling apple that carries an arithmetic task, and moves, measures and draws it. Both
// ways of setting one up run Place first, which clears the old task and result, then set the task,
// drawn at random or handed in, and end with RenderLabel, which needs the task text and the
// sprite. After that Move changes the position by the frame time, and Draw puts the sprite and the
// label there.
void CApple::Init(CSprite* appleSheet, int taskRange, float left, float top, bool multiplyTask)
{
    Place(appleSheet, taskRange, left, top, multiplyTask);
    MakeTask();
    RenderLabel();
}

void CApple::InitWithTask(CSprite* appleSheet, int taskRange, float left, float top, int taskLhs, char taskOp,
                          int taskRhs, int taskResult)
{
    Place(appleSheet, taskRange, left, top, taskOp == 'x');
    lhs = taskLhs;
    op = taskOp;
    rhs = taskRhs;
    result = taskResult;
    char text[16];
    SDL_snprintf(text, sizeof(text), "%d %c %d", taskLhs, taskOp, taskRhs);
    task = text;
    RenderLabel();
}

void CApple::Place(CSprite* appleSheet, int taskRange, float left, float top, bool multiplyTask)
{
    range = (taskRange == 10 || taskRange == 20 || taskRange == 99) ? taskRange : 10;
    x = left;
    y = top;
    multiply = multiplyTask;
    sprite = appleSheet;
    frame = 0.0f;
    labelOffsetX = 0;
    labelOffsetY = 0;
    result = -1;
    task.clear();
}

void CApple::RenderLabel()
{
    rect = SDL_Rect{static_cast<int>(x), static_cast<int>(y), sprite->dest.w, sprite->dest.h};
    paleColor = SDL_Color{243, 242, 255, 255};
    labelColor = SDL_Color{255, 255, 255, 255};
    greenColor = SDL_Color{80, 180, 80, 255};
    // The old pointer is dropped without being freed, so the apple must not own a label when this
    // runs.
    label = nullptr;

    CMyFont* fonts = CMyFont::GetInstance();
    if (!fonts->loaded)
    {
        CFramework::GetInstance()->Shutdown();
        std::exit(1);
    }
    TTF_SetFontStyle(fonts->smallFont, TTF_STYLE_BOLD);
    label = TTF_RenderText_Blended(fonts->smallFont, task.c_str(), labelColor);
    if (label == nullptr)
        FatalError(SDL_GetError(), "Text Rendern gescheitert!");

    if (CenterLabel() != 0)
    {
        labelOffsetX = 16;
        labelOffsetY = 24;
    }
    alive = true;
}

void CApple::MakeTask()
{
    // The generator is seeded anew before each operand; the rand() inside the
    // seed runs before the new seed is set.
    std::srand(CalendarSeconds() + static_cast<unsigned>(std::rand() % 65365));
    int a = std::rand() % range + 1;
    std::srand(CalendarSeconds() + 7u * static_cast<unsigned>(std::rand() % 65365));
    int b = std::rand() % range + 1;

    // The longest text fits exactly: 9801 : 99 from range 99 has 9 characters plus the closing
    // zero.
    char text[10];
    if (multiply)
    {
        result = a * b;
        lhs = a;
        op = 'x';
        rhs = b;
        SDL_snprintf(text, sizeof(text), "%d x %d", a, b);
    }
    else
    {
        std::srand(CalendarSeconds() + 3u * static_cast<unsigned>(std::rand() % 65365));
        // Building the task from two factors keeps the quotient whole: 7 and 8 give 56, shown as
        // 56 : 7 with result 8 or as 56 : 8 with result 7.
        int product = a * b;
        int divisor;
        if (std::rand() % 2 == 0)
        {
            divisor = a;
            result = b;
        }
        else
        {
            divisor = b;
            result = a;
        }
        lhs = product;
        op = ':';
        rhs = divisor;
        SDL_snprintf(text, sizeof(text), "%d : %d", product, divisor);
    }
    task = text;
}

int CApple::CenterLabel()
{
    int w = 0;
    int h = 0;
    if (TTF_SizeText(CMyFont::GetInstance()->smallFont, task.c_str(), &w, &h) != 0)
    {
        LogError(SDL_GetError(), "Kann Text Metrik nicht ermitteln!");
        return 1;
    }
    // A label 40 pixels wide gets (64 - 40) / 2 = 12; one wider than the cell gets a negative
    // offset and sticks out evenly on both sides.
    labelOffsetX = (CELL_SIZE - w) / 2;
    labelOffsetY = (CELL_SIZE - h) / 2;
    return 0;
}

void CApple::Move()
{
    const double delta = CTimer::GetInstance()->delta;
    y = static_cast<float>(y + delta * FALL_SPEED);
    rect.y = static_cast<int>(y);
    frame = static_cast<float>(frame + delta * ANIMATION_SPEED);
    // Subtracting instead of setting zero keeps the fraction, so 20.3 goes on at 0.3 and the
    // animation keeps its pace.
    if (frame >= FRAME_COUNT)
        frame -= FRAME_COUNT;
    if (y > BOTTOM)
        alive = false;
}

// The label's top edge decides: an apple at y -60 with a label offset of 24 has it at -36, which
// takes 36 / 20 = 1.8 seconds to reach the screen.
double CApple::SecondsUntilReadable() const
{
    const double labelTop = static_cast<double>(y) + labelOffsetY;
    return labelTop >= 0.0 ? 0.0 : -labelTop / FALL_SPEED;
}

void CApple::Draw()
{
    labelRect.x = static_cast<int>(labelOffsetX + x);
    labelRect.y = static_cast<int>(labelOffsetY + y);

    sprite->dest.x = static_cast<int>(x);
    sprite->dest.y = static_cast<int>(y);
    sprite->DrawFrame(static_cast<int>(frame));

    if (SDL_UpperBlit(label, nullptr, CFramework::GetInstance()->screen, &labelRect) == -1)
        LogError(SDL_GetError(), "Text in den Bildschirm blitten schlug fehl!");
}
