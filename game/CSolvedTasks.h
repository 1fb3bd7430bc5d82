// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

class CApple;

// Practice mode's answer to a miss: when an apple reaches a horse or falls
// out, its task stands solved ("7 x 8 = 56") in large letters on a dark
// plate for SHOW_SECONDS of play, where the apple was lost, just above the
// horses, so that the child learns the answer instead of only losing a
// life. A few can show at once, stacked upwards. Each owns its rendered
// plate; Expire and Clear free them.
class CSolvedTasks
{
public:
    static constexpr int MAX_SHOWN = 4;
    static constexpr double SHOW_SECONDS = 2.0;
    // The plates stand with their lower edge here at the lowest: above the
    // horses (their pictures start at y 384) and the lives.
    static constexpr int BOTTOM = 372;
    static constexpr int GAP = 6;
    static constexpr int PAD_X = 12;
    static constexpr int PAD_Y = 5;

    struct Shown
    {
        SDL_Surface* plate = nullptr;
        SDL_Rect at{0, 0, 0, 0};
        double until = 0.0;
        int lhs = 0;
        char op = 'x';
        int rhs = 0;
        int result = 0;
        // Counts every task shown since Clear: 1, 2, 3, ...
        unsigned serial = 0;
    };

    // Shows the apple's task with its answer from now (seconds of play)
    // until SHOW_SECONDS later; the oldest gives way when MAX_SHOWN show.
    void Show(const CApple& apple, double now);
    // Frees those whose time is up.
    void Expire(double now);
    // Draws every one on the back buffer.
    void Draw() const;
    // Frees every one.
    void Clear();

    int Count() const { return count; }
    const Shown& At(int i) const { return shown[i]; }

private:
    void Remove(int i);

    Shown shown[MAX_SHOWN];
    int count = 0;
    unsigned serial = 0;
};
