// SPDX-License-Identifier: GPL-3.0-or-later
// Thirty minutes of play, fast-forwarded: the real frame loop with a clock
// that moves 16 to 160 ms a frame, now and then a stall of several seconds,
// and a restless player pressing everything the game knows (digits, Space,
// the function keys, Return, Backspace, typed text, the mouse). Nothing may
// crash, the lists stay bounded, every apple keeps a task text of its own,
// and memory is the same in the thirtieth minute as in the fifth.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "GameFixture.h"
#include "TestSupport.h"
#include "game/CWitch.h"
#include "shell/CFramework.h"

#if defined(__SANITIZE_ADDRESS__)
#define OMBRELUX_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBRELUX_SOAK_ASAN 1
#endif
#endif

namespace
{

constexpr Uint32 MINUTE = 60 * 1000;
constexpr Uint32 MINUTES = 30;

class Soak : public GameFixture
{
protected:
    // The frames are presented onto a small picture instead of the dummy
    // desktop: stretching every frame to 1024x768 would cost four times the
    // whole frame, and nobody looks. Everything up to the present is the
    // game's own, unchanged.
    void SetUp() override
    {
        GameFixture::SetUp();
        if (HasFatalFailure())
            return;
        CFramework* framework = CFramework::GetInstance();
        SDL_DestroyTexture(framework->texture);
        SDL_DestroyRenderer(framework->renderer);
        presented = SDL_CreateRGBSurfaceWithFormat(0, 80, 60, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(nullptr, presented);
        framework->renderer = SDL_CreateSoftwareRenderer(presented);
        ASSERT_NE(nullptr, framework->renderer);
        SDL_RenderSetLogicalSize(framework->renderer, SCREEN_WIDTH, SCREEN_HEIGHT);
        framework->texture = SDL_CreateTexture(framework->renderer, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
        ASSERT_NE(nullptr, framework->texture);
    }

    void TearDown() override
    {
        GameFixture::TearDown();
        SDL_FreeSurface(presented);
    }

    SDL_Surface* presented = nullptr;
    // The player's next inputs, one SDL event each, sent as the game takes them.
    std::deque<SDL_Event> planned;
    std::mt19937 random{20240612u};

    static SDL_Event Key(SDL_Scancode key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = key;
        event.key.keysym.sym = SDL_GetKeyFromScancode(key);
        return event;
    }

    void PlanNumber(int value, bool keypad)
    {
        for (char digit : std::to_string(value))
        {
            const int d = digit - '0';
            SDL_Scancode key;
            if (keypad)
                key = d == 0 ? SDL_SCANCODE_KP_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + d - 1);
            else
                key = d == 0 ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + d - 1);
            planned.push_back(Key(key));
        }
        planned.push_back(Key(SDL_SCANCODE_SPACE));
    }

    void PlanText()
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        const std::size_t length = 1 + random() % 31;
        for (std::size_t i = 0; i < length; ++i)
            event.text.text[i] = static_cast<char>(1 + random() % 255);
        planned.push_back(event);
    }

    void PlanMouse()
    {
        SDL_Event event{};
        const unsigned kind = random() % 4;
        if (kind == 0)
        {
            // Somewhere on the desktop, now and then right on the start button.
            const SDL_Rect button = CFramework::GetInstance()->startButton;
            int x = static_cast<int>(random() % 1024);
            int y = static_cast<int>(random() % 768);
            if (random() % 3 == 0 && button.w > 2 && button.h > 2)
            {
                x = button.x + 1 + static_cast<int>(random() % (button.w - 2));
                y = button.y + 1 + static_cast<int>(random() % (button.h - 2));
            }
            SDL_WarpMouseInWindow(CFramework::GetInstance()->window, x, y);
            return;
        }
        event.type = kind == 1 ? SDL_MOUSEMOTION : (kind == 2 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
        if (event.type == SDL_MOUSEMOTION)
        {
            event.motion.x = static_cast<int>(random() % 1024);
            event.motion.y = static_cast<int>(random() % 768);
        }
        else
        {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = event.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        planned.push_back(event);
    }

    // What the restless player does next: now and then the right answer to
    // a falling apple, but not so often that every game goes on for ever.
    void PlanSomething()
    {
        const unsigned choice = random() % 100;
        if (choice < 10 && !game->apples.empty())
        {
            auto apple = game->apples.begin();
            std::advance(apple, random() % game->apples.size());
            PlanNumber(apple->result, random() % 2 == 0);
        }
        else if (choice < 30)
            PlanNumber(static_cast<int>(random() % 150), random() % 2 == 0);
        else if (choice < 35)
            planned.push_back(Key(SDL_SCANCODE_SPACE));
        else if (choice < 45)
            planned.push_back(Key(SDL_SCANCODE_F5));
        else if (choice < 49)
            planned.push_back(Key(SDL_SCANCODE_RETURN));
        else if (choice < 50 && random() % 3 == 0)
            planned.push_back(Key(SDL_SCANCODE_F2));
        else if (choice < 52 || (choice < 68 && game->helpVisible))
            planned.push_back(Key(SDL_SCANCODE_F1));
        else if (choice < 58)
        {
            const SDL_Scancode settings[] = {SDL_SCANCODE_F9, SDL_SCANCODE_F10, SDL_SCANCODE_F11,
                                             SDL_SCANCODE_F12};
            planned.push_back(Key(settings[random() % 4]));
        }
        else if (choice < 70)
            PlanText();
        else if (choice < 75)
            planned.push_back(Key(SDL_SCANCODE_BACKSPACE));
        else
            PlanMouse();
    }

    // Sends one input and runs frames until the game has taken it.
    void Send(const SDL_Event& event)
    {
        SDL_Event copy = event;
        SDL_PushEvent(&copy);
        for (int i = 0; i < 8 && Queued() > 0; ++i)
            Frame();
    }

    // The first minute shows everything once (a struck apple and a hit on a
    // horse with their pop-ups, the help, the end of a game and the next
    // one, the start page with a typed name), so that what the game and SDL
    // make on first use is made before memory is first measured.
    void WarmUp()
    {
        PlanText();
        Send(planned.back());
        planned.clear();
        Send(Key(SDL_SCANCODE_F5));
        ASSERT_EQ(STATE_PLAYING, game->state);
        Frame();
        ASSERT_FALSE(game->apples.empty());
        PlanNumber(game->apples.front().result, false);
        while (!planned.empty())
        {
            Send(planned.front());
            planned.pop_front();
        }
        Frames(10);
        ASSERT_FALSE(game->popups.empty());
        Send(Key(SDL_SCANCODE_F1));
        Frames(10);
        Send(Key(SDL_SCANCODE_F1));
        for (int i = 0; i < 2000 && game->state == STATE_PLAYING; ++i)
        {
            Frame(100);
            if (i == 1000)
                for (CHorse& horse : game->horses)
                    horse.hits = CHorse::MAX_HITS;
        }
        ASSERT_EQ(STATE_GAME_OVER, game->state);
        Frames(10);
        Send(Key(SDL_SCANCODE_RETURN));
        ASSERT_EQ(STATE_PLAYING, game->state);
        Frames(10);
        Send(Key(SDL_SCANCODE_F2));
        ASSERT_EQ(STATE_START, game->state);
        Frames(10);
    }

    static int Queued()
    {
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Back to a quiet start page, so that two samples of memory compare the
    // same state of the game.
    void Settle()
    {
        planned.clear();
        game->helpVisible = false;
        PushKey(SDL_SCANCODE_F2);
        for (int i = 0; i < 10 && (Queued() > 0 || game->state != STATE_START); ++i)
            Frame();
        ASSERT_EQ(STATE_START, game->state);
        ASSERT_EQ(0, Queued());
        game->highscoreDirty = true;
        Frames(3);
        ASSERT_TRUE(game->apples.empty());
        ASSERT_TRUE(game->popups.empty());
    }

    // Each apple holds a task text of its own, with no second owner.
    void CheckLabels()
    {
        std::set<SDL_Surface*> labels;
        for (const CApple& apple : game->apples)
        {
            ASSERT_NE(nullptr, apple.label);
            ASSERT_TRUE(labels.insert(apple.label).second) << "two apples share a task text";
            ASSERT_EQ(1, apple.label->refcount);
        }
    }
};

TEST_F(Soak, ThirtyMinutesOfRestlessPlay)
{
    const Uint32 end = MINUTES * MINUTE;
    Uint32 played = 0;
    Uint32 nextAction = 0;
    std::size_t mostApples = 0;
    std::size_t mostPopups = 0;
    int frames = 0;
    int stalls = 0;
    int gamesEnded = 0;
    int gamesStarted = 0;
    int lastState = game->state;
    long long struckPoints = 0;
    int lastScore = 0;
    std::size_t memoryAtFive = 0;
    bool sampledFive = false;

    const Uint64 warmUpStart = test::TestTicks();
    WarmUp();
    if (HasFatalFailure())
        return;
    played = test::TestTicks() - warmUpStart;

    while (played < end)
    {
        if (!sampledFive && played >= 5 * MINUTE)
        {
            Settle();
            memoryAtFive = mallinfo2().uordblks;
            sampledFive = true;
        }

        // The player acts when the game has taken the last input.
        if (played >= nextAction && planned.empty())
        {
            PlanSomething();
            nextAction = played + 16 * (random() % 180);
        }
        if (!planned.empty() && Queued() == 0)
        {
            SDL_PushEvent(&planned.front());
            planned.pop_front();
        }

        // Frames of 16 to 160 ms, as on a slow machine (fewer frames to
        // draw for the same half hour); now and then a stall of seconds.
        Uint32 step = 16 + random() % 145;
        if (random() % 1000 == 0)
        {
            step = 2000 + random() % 6000;
            ++stalls;
        }
        Frame(step);
        played += step;
        ++frames;

        ASSERT_TRUE(game->running);
        if (game->state != lastState)
        {
            if (game->state == STATE_GAME_OVER)
                ++gamesEnded;
            if (game->state == STATE_PLAYING)
                ++gamesStarted;
            lastState = game->state;
        }
        if (game->state == STATE_PLAYING && game->score > lastScore)
            struckPoints += game->score - lastScore;
        lastScore = game->score;

        // An apple lives at most 33 s of falling, one comes every 0.5 s at
        // the fastest and at most one a frame; a pop-up lives one second.
        mostApples = std::max(mostApples, game->apples.size());
        mostPopups = std::max(mostPopups, game->popups.size());
        ASSERT_LE(game->apples.size(), 100u) << "after " << played << " ms";
        ASSERT_LE(game->popups.size(), 200u) << "after " << played << " ms";
        ASSERT_LE(game->witch->targets.size(), 100u);
        ASSERT_LE(game->answer.size(), 1000u);
        ASSERT_LE(game->playerName.size(), CGame::NAME_ACCEPT_BYTES + 31);
        if (frames % 64 == 0)
            CheckLabels();
        ASSERT_LE(Queued(), 2) << "input piles up";
    }

    Settle();
    const std::size_t memoryAtEnd = mallinfo2().uordblks;
    CheckLabels();

    RecordProperty("frames", frames);
    RecordProperty("games", gamesEnded);
    std::printf("soak: %u minutes, %d frames, %d stalls, %d games started, %d ended, %lld points, "
                "at most %zu apples and %zu pop-ups; heap in use %zu bytes at minute 5, %zu at the end\n",
                MINUTES, frames, stalls, gamesStarted, gamesEnded, struckPoints, mostApples, mostPopups,
                memoryAtFive, memoryAtEnd);

    // The run did play: games were started, won points and were lost.
    EXPECT_GE(gamesStarted, 3);
    EXPECT_GE(gamesEnded, 2);
    EXPECT_GT(struckPoints, 0);

#ifndef OMBRELUX_SOAK_ASAN
    // Steady memory: what the game holds at the quiet start page has not
    // grown between the fifth minute and the last. The font's caches still
    // fill with the odd characters typed (some ten kilobytes); a task text
    // or panel lost per apple or game, or a few bytes lost per frame, would
    // be far more.
    EXPECT_LE(memoryAtEnd, memoryAtFive + 128 * 1024)
        << "heap in use grew from " << memoryAtFive << " to " << memoryAtEnd << " bytes";
#endif
}

} // namespace
