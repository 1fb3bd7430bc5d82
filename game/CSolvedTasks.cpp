// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/CSolvedTasks.h"

#include "game/CApple.h"
#include "game/TextPlate.h"
#include "media/CMyFont.h"
#include "shell/CFramework.h"
#include "shell/ShowError.h"

// The plate of the practice mode's mark.
static const SDL_Color PLATE{45, 32, 88, 255};

// Frees the plate of entry i and closes the gap by shifting the later entries down, which keeps
// index 0 the oldest. i must be below count.
void CSolvedTasks::Remove(int i)
{
    if (shown[i].plate != nullptr)
    {
        SDL_FreeSurface(shown[i].plate);
        shown[i].plate = nullptr;
    }
    for (int j = i + 1; j < count; ++j)
        shown[j - 1] = shown[j];
    --count;
    // The shift leaves a second copy of the last plate pointer here; resetting the slot keeps each
    // plate with one owner.
    shown[count] = Shown{};
}

void CSolvedTasks::Show(const CApple& apple, double now)
{
    CMyFont* fonts = CMyFont::GetInstance();
    if (!fonts->loaded)
        return;
    // Entries are appended, so index 0 is the oldest and gives way.
    if (count == MAX_SHOWN)
        Remove(0);

    Shown entry;
    entry.lhs = apple.lhs;
    entry.op = apple.op;
    entry.rhs = apple.rhs;
    entry.result = apple.result;
    entry.until = now + SHOW_SECONDS;
    entry.serial = ++serial;
    char text[48];
    SDL_snprintf(text, sizeof(text), "%d %c %d = %d", apple.lhs, apple.op, apple.rhs, apple.result);
    entry.plate = RenderTextPlate(fonts->displayFont, text, PAD_X, PAD_Y, PLATE);
    if (entry.plate == nullptr)
        return;

    // Centred over the lost apple, inside the screen, above the horses.
    const SDL_Surface* screen = CFramework::GetInstance()->screen;
    const int width = screen != nullptr ? screen->w : SCREEN_WIDTH;
    const int w = entry.plate->w;
    const int h = entry.plate->h;
    int x = static_cast<int>(apple.x) + CApple::CELL_SIZE / 2 - w / 2;
    // Keeps the plate GAP pixels from both screen edges, even for an apple lost at the side.
    x = x < GAP ? GAP : (x + w > width - GAP ? width - GAP - w : x);
    int y = BOTTOM - h;
    // Above any still showing that it would cover.
    for (bool moved = true; moved;)
    {
        moved = false;
        for (int i = 0; i < count; ++i)
        {
            const SDL_Rect& other = shown[i].at;
            if (x < other.x + other.w && other.x < x + w && y < other.y + other.h && other.y < y + h)
            {
                // Each move goes upwards, so the search ends, but it may run into another plate,
                // hence the new pass. Two 40-pixel plates at the same x get y 332 and 286.
                y = other.y - GAP - h;
                moved = true;
            }
        }
    }
    entry.at = SDL_Rect{x, y, w, h};
    shown[count++] = entry;
}

void CSolvedTasks::Expire(double now)
{
    for (int i = 0; i < count;)
    {
        // After a removal the next entry sits at i, so i stays.
        if (now >= shown[i].until)
            Remove(i);
        else
            ++i;
    }
}

void CSolvedTasks::Draw() const
{
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    for (int i = 0; i < count; ++i)
    {
        // SDL writes the clipped rectangle back, so the blit gets a copy.
        SDL_Rect at = shown[i].at;
        if (SDL_UpperBlit(shown[i].plate, nullptr, screen, &at) != 0)
            LogError(SDL_GetError(), "Text in den Bildschirm blitten schlug fehl!");
    }
}

void CSolvedTasks::Clear()
{
    while (count > 0)
        Remove(count - 1);
}
