// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameFixture.h"

#include "TestSupport.h"

using GameSmoke = GameFixture;

// Drives one game from the start state through F5 to Escape; each key is pushed before the Frame()
// whose result is then checked.
TEST_F(GameSmoke, StartsPlaysAndEnds)
{
    Frame();
    EXPECT_EQ(STATE_START, game->state);
    PushKey(SDL_SCANCODE_F5);
    Frame();
    EXPECT_EQ(STATE_PLAYING, game->state);
    Frame();
    EXPECT_EQ(1u, game->apples.size()) << "first game gets its apple in its first playing frame";
    PushKey(SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_FALSE(game->running);
}
