// SPDX-License-Identifier: GPL-3.0-or-later
// Sprite sheets: loading, frame addressing on sheets of one row and of
// several, where a draw lands and what it leaves in dest, the magenta key
// and the translucent overlays. Each draw is checked on the back buffer.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "game/CWitch.h"
#include "media/CSprite.h"
#include "shell/CFramework.h"

namespace
{

constexpr Uint32 BACKGROUND = 0xFF102030u;
constexpr Uint32 MAGENTA = 0xFFFF00FFu;

Uint32 Rgb(Uint32 pixel)
{
    return pixel & 0x00FFFFFFu;
}

int Channel(Uint32 pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// What blending src over dst with the given alpha gives, channel by channel.
Uint32 Mix(Uint32 src, Uint32 dst, int alpha)
{
    Uint32 out = 0;
    for (int shift : {0, 8, 16})
    {
        const int c = (Channel(src, shift) * alpha + Channel(dst, shift) * (255 - alpha)) / 255;
        out |= static_cast<Uint32>(c) << shift;
    }
    return out;
}

::testing::AssertionResult Near(Uint32 expected, Uint32 got, int tolerance = 2)
{
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(expected, shift) - Channel(got, shift)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "expected about 0x" << Rgb(expected) << ", got 0x"
                                                 << Rgb(got);
    return ::testing::AssertionSuccess();
}

using test::EnvUnset;

// Writes a bitmap whose pixels (ARGB) come from the given function, stored in
// the given pixel format (ARGB8888 keeps the alpha channel, RGB24 has none).
void WritePicture(const std::string& path, int width, int height, Uint32 format,
                  const std::function<Uint32(int, int)>& argb)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch)[x] = argb(x, y);
    SDL_Surface* stored = SDL_ConvertSurfaceFormat(surface, format, 0);
    SDL_SaveBMP(stored, path.c_str());
    SDL_FreeSurface(stored);
    SDL_FreeSurface(surface);
}

// The framework started in a folder of the game's files, so sprites have
// their back buffer; every sprite a test makes is freed afterwards.
class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        test::MakeGameFolder(dir);
        char cwd[PATH_MAX];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        oldDir = cwd;
        ASSERT_EQ(0, chdir(dir.c_str()));
        CFramework::DestroyInstance();
        ASSERT_TRUE(CFramework::GetInstance()->Init());
        screen = CFramework::GetInstance()->screen;
        ClearScreen();
    }

    void TearDown() override
    {
        for (CSprite* sprite : sprites)
        {
            SDL_FreeSurface(sprite->image);
            delete sprite;
        }
        sprites.clear();
        CFramework::GetInstance()->Shutdown();
        CFramework::DestroyInstance();
        if (!oldDir.empty())
        {
            EXPECT_EQ(0, chdir(oldDir.c_str()));
        }
        test::RemoveTree(dir);
    }

    void ClearScreen() { SDL_FillRect(screen, nullptr, BACKGROUND); }

    CSprite* Sheet(int width, int height, int frameW, int frameH, int frames = 0)
    {
        test::WriteSheet("ImgData/test_sheet.bmp", width, height, frameW, frameH);
        CSprite* sprite = New();
        sprite->LoadSheet("ImgData/test_sheet.bmp", frames, frameW, frameH);
        return sprite;
    }

    CSprite* New()
    {
        sprites.push_back(new CSprite());
        return sprites.back();
    }

    Uint32 At(int x, int y) { return Rgb(test::PixelAt(screen, x, y)); }

    // True when no pixel of the back buffer was drawn on.
    bool Untouched()
    {
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x)
                if (At(x, y) != Rgb(BACKGROUND))
                    return false;
        return true;
    }

    EnvUnset display{"DISPLAY"};
    EnvUnset wayland{"WAYLAND_DISPLAY"};
    std::string dir;
    std::string oldDir;
    SDL_Surface* screen = nullptr;
    std::vector<CSprite*> sprites;
};

TEST_F(SpriteTest, LoadingSetsDestToTheWholeImage)
{
    CSprite* picture = New();
    EXPECT_EQ(screen, picture->target) << "sprites draw on the back buffer";
    picture->Load("ImgData/baum.bmp");
    EXPECT_EQ(0, picture->dest.x);
    EXPECT_EQ(0, picture->dest.y);
    EXPECT_EQ(800, picture->dest.w);
    EXPECT_EQ(600, picture->dest.h);

    // A sheet, too, starts with the size of the whole image, not of a frame.
    CSprite* lives = Sheet(256, 80, 128, 40, 4);
    EXPECT_EQ(0, lives->dest.x);
    EXPECT_EQ(0, lives->dest.y);
    EXPECT_EQ(256, lives->dest.w);
    EXPECT_EQ(80, lives->dest.h);
    EXPECT_EQ(128, lives->src.w);
    EXPECT_EQ(40, lives->src.h);
    EXPECT_EQ(4, lives->frameCount);
    EXPECT_EQ(2, lives->framesPerRow);
}

TEST_F(SpriteTest, FramesAreTakenRowByRow)
{
    struct Case
    {
        int width, height, frameW, frameH, frame, srcX, srcY;
    };
    const Case cases[] = {
        {512, 40, 128, 40, 3, 384, 0},  // the lives in one row
        {256, 80, 128, 40, 3, 128, 40}, // the lives in two rows
        {256, 80, 128, 40, 0, 0, 0},
        {256, 80, 128, 40, 2, 0, 40},
        {192, 128, 64, 64, 4, 64, 64}, // three to a row
        {192, 128, 64, 64, 5, 128, 64},
        {300, 80, 128, 40, 2, 0, 40},  // a width that is no multiple of the frame
        {128, 160, 128, 40, 3, 0, 120}, // one frame to a row
        {204, 960, 204, 320, 2, 0, 640},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " frame " + std::to_string(c.frame));
        ClearScreen();
        CSprite* sheet = Sheet(c.width, c.height, c.frameW, c.frameH);
        sheet->dest.x = 100;
        sheet->dest.y = 50;
        sheet->DrawFrame(c.frame);

        EXPECT_EQ(c.srcX, sheet->src.x);
        EXPECT_EQ(c.srcY, sheet->src.y);
        const Uint32 colour = Rgb(test::FrameColour(c.frame));
        EXPECT_EQ(colour, At(100, 50)) << std::hex;
        EXPECT_EQ(colour, At(100 + c.frameW - 1, 50)) << std::hex;
        EXPECT_EQ(colour, At(100, 50 + c.frameH - 1)) << std::hex;
        EXPECT_EQ(colour, At(100 + c.frameW - 1, 50 + c.frameH - 1)) << std::hex;
        // Only that one frame: nothing to its right, left or below.
        EXPECT_EQ(Rgb(BACKGROUND), At(100 + c.frameW, 50)) << std::hex;
        EXPECT_EQ(Rgb(BACKGROUND), At(99, 50)) << std::hex;
        EXPECT_EQ(Rgb(BACKGROUND), At(100, 50 + c.frameH)) << std::hex;
        EXPECT_EQ(c.frameW, sheet->dest.w);
        EXPECT_EQ(c.frameH, sheet->dest.h);
    }
}

TEST_F(SpriteTest, DrawingASheetWholeShowsAllItsFrames)
{
    CSprite* sheet = Sheet(256, 80, 128, 40, 4);
    sheet->Draw();
    EXPECT_EQ(Rgb(test::FrameColour(0)), At(10, 10));
    EXPECT_EQ(Rgb(test::FrameColour(1)), At(200, 10));
    EXPECT_EQ(Rgb(test::FrameColour(2)), At(10, 60));
    EXPECT_EQ(Rgb(test::FrameColour(3)), At(255, 79));
    EXPECT_EQ(Rgb(BACKGROUND), At(256, 0));
    EXPECT_EQ(Rgb(BACKGROUND), At(0, 80));
}

TEST_F(SpriteTest, DestHoldsTheClippedRectangleAfterADraw)
{
    struct Case
    {
        int x, y;
        SDL_Rect after;
    };
    const Case cases[] = {
        {-10, -20, {0, 0, 54, 44}},    // past the top left corner
        {780, 590, {780, 590, 20, 10}}, // past the bottom right corner
        {-30, 580, {0, 580, 34, 20}},
        {300, -63, {300, 0, 64, 1}},
        {736, 536, {736, 536, 64, 64}}, // exactly inside
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ClearScreen();
        CSprite* sheet = Sheet(128, 64, 64, 64, 2);
        sheet->dest.x = c.x;
        sheet->dest.y = c.y;
        sheet->DrawFrame(1);
        EXPECT_EQ(c.after.x, sheet->dest.x);
        EXPECT_EQ(c.after.y, sheet->dest.y);
        EXPECT_EQ(c.after.w, sheet->dest.w);
        EXPECT_EQ(c.after.h, sheet->dest.h);
        // The visible part of frame 1 is drawn where dest now says.
        const Uint32 colour = Rgb(test::FrameColour(1));
        const SDL_Rect& d = sheet->dest;
        EXPECT_EQ(colour, At(d.x, d.y)) << std::hex;
        EXPECT_EQ(colour, At(d.x + d.w - 1, d.y + d.h - 1)) << std::hex;
        if (d.x + d.w < 800)
        {
            EXPECT_EQ(Rgb(BACKGROUND), At(d.x + d.w, d.y)) << std::hex;
        }
        if (d.y + d.h < 600)
        {
            EXPECT_EQ(Rgb(BACKGROUND), At(d.x, d.y + d.h)) << std::hex;
        }
    }
}

TEST_F(SpriteTest, ASpriteWhollyOutsideDrawsNothingAndLeavesAnEmptyDest)
{
    const SDL_Point places[] = {{-64, 10}, {800, 10}, {10, 600}, {10, -64}, {-500, -500}, {5000, 5000}};
    for (const SDL_Point& p : places)
    {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        ClearScreen();
        CSprite* sheet = Sheet(128, 64, 64, 64, 2);
        sheet->dest.x = p.x;
        sheet->dest.y = p.y;
        sheet->DrawFrame(0);
        EXPECT_EQ(0, sheet->dest.w);
        EXPECT_EQ(0, sheet->dest.h);
        EXPECT_TRUE(Untouched());

        // Drawn whole (the sheet is two frames wide), the same.
        sheet->dest = SDL_Rect{p.x < 0 ? p.x - 64 : p.x, p.y, 128, 64};
        sheet->Draw();
        EXPECT_EQ(0, sheet->dest.w);
        EXPECT_EQ(0, sheet->dest.h);
        EXPECT_TRUE(Untouched());
    }
}

// A picture 64x32: magenta on the left half, a colour on the right half.
struct KeyCase
{
    const char* name;
    Uint32 format;
    Uint8 rightAlpha; // alpha of the right half's middle column
};

TEST_F(SpriteTest, MagentaIsNotDrawnOnKeyedSheets)
{
    const Uint32 colour = 0xFF3C8C28u;
    const KeyCase cases[] = {
        {"32-bit, opaque", SDL_PIXELFORMAT_ARGB8888, 255},
        {"24-bit", SDL_PIXELFORMAT_RGB24, 255},
        {"32-bit, partly translucent", SDL_PIXELFORMAT_ARGB8888, 128},
    };
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        WritePicture("ImgData/keyed.bmp", 64, 32, c.format, [&](int x, int) {
            if (x < 32)
                return MAGENTA;
            if (x == 48)
                return (colour & 0x00FFFFFFu) | (Uint32(c.rightAlpha) << 24);
            return colour;
        });
        ClearScreen();
        CSprite* keyed = New();
        keyed->LoadSheet("ImgData/keyed.bmp", 2, 32, 32);
        keyed->SetColorKey();
        keyed->dest.x = 100;
        keyed->dest.y = 100;
        keyed->Draw();
        EXPECT_EQ(Rgb(BACKGROUND), At(100, 100)) << std::hex;
        EXPECT_EQ(Rgb(BACKGROUND), At(131, 131)) << std::hex;
        EXPECT_EQ(Rgb(colour), At(132, 100)) << std::hex;
        EXPECT_EQ(Rgb(colour), At(163, 131)) << std::hex;
        EXPECT_TRUE(Near(Mix(colour, BACKGROUND, c.rightAlpha), At(148, 110)));

        // Frame by frame the same: frame 0 is all key, frame 1 all colour.
        ClearScreen();
        keyed->dest = SDL_Rect{300, 300, 0, 0};
        keyed->DrawFrame(0);
        EXPECT_EQ(Rgb(BACKGROUND), At(300, 300)) << std::hex;
        EXPECT_EQ(Rgb(BACKGROUND), At(331, 331)) << std::hex;
        keyed->dest = SDL_Rect{300, 300, 0, 0};
        keyed->DrawFrame(1);
        EXPECT_EQ(Rgb(colour), At(300, 300)) << std::hex;

        // Without the key, magenta is an ordinary colour.
        ClearScreen();
        CSprite* plain = New();
        plain->Load("ImgData/keyed.bmp");
        plain->Draw();
        EXPECT_EQ(Rgb(MAGENTA), At(0, 0)) << std::hex;
    }
}

TEST_F(SpriteTest, TranslucentOverlayMixesWithWhatIsBelow)
{
    const Uint32 colour = 0xFFFAC864u;
    WritePicture("ImgData/overlay.bmp", 64, 32, SDL_PIXELFORMAT_ARGB8888,
                 [&](int x, int) { return x < 32 ? MAGENTA : colour; });
    for (int alpha : {180, 146})
    {
        SCOPED_TRACE(alpha);
        ClearScreen();
        // As the owners set up the help background and the lightning flash.
        CSprite* overlay = New();
        overlay->LoadSheet("ImgData/overlay.bmp", 0, 64, 32);
        overlay->SetColorKey();
        SDL_SetSurfaceBlendMode(overlay->image, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(overlay->image, static_cast<Uint8>(alpha));
        overlay->dest.x = 10;
        overlay->dest.y = 10;
        overlay->Draw();
        EXPECT_EQ(Rgb(BACKGROUND), At(10, 10)) << std::hex << "the key stays see-through";
        EXPECT_TRUE(Near(Mix(colour, BACKGROUND, alpha), At(50, 20)));

        // Drawn twice, it covers more of what is below.
        overlay->dest = SDL_Rect{10, 10, 0, 0};
        overlay->Draw();
        EXPECT_TRUE(Near(Mix(colour, Mix(colour, BACKGROUND, alpha), alpha), At(50, 20)));
    }
}

// The sheets as the game sets them up.
using GameSheets = GameFixture;

TEST_F(GameSheets, KeysAndTranslucencyOfTheGamesSheets)
{
    struct Case
    {
        const char* name;
        CSprite* sprite;
        bool keyed;
        int alpha; // 255: drawn opaque
    };
    const Case cases[] = {
        {"witchey", game->witch->eyeSprite, true, 255},
        {"flashbgr", game->witch->flashSprite, true, 146},
        {"baum", game->treeSprite, false, 255},
        {"gameover2", game->gameOverSprite, false, 255},
        {"apple5", game->appleSprite, true, 255},
        {"bonus3", game->popupSprite, true, 255},
        {"pferdleft", game->horseLeftSprite, true, 255},
        {"pferdright", game->horseRightSprite, true, 255},
        {"lives", game->livesSprite, true, 255},
        {"showscore", game->scoreLabelSprite, true, 255},
        {"startpage", game->startPageSprite, false, 255},
        {"helpscreen", game->helpSprite, true, 255},
        {"helpscreen_back", game->helpBackSprite, true, 180},
    };
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screen, c.sprite->target);
        EXPECT_EQ(c.keyed, SDL_HasColorKey(c.sprite->image) == SDL_TRUE);
        Uint8 alpha = 0;
        SDL_GetSurfaceAlphaMod(c.sprite->image, &alpha);
        EXPECT_EQ(c.alpha, alpha);

        // Drawn over a known colour: opaque sheets cover it, the two overlays
        // mix with it.
        SDL_FillRect(screen, nullptr, BACKGROUND);
        c.sprite->dest = SDL_Rect{0, 0, 0, 0};
        c.sprite->Draw();
        const Uint32 drawn = test::PixelAt(screen, 0, 0);
        EXPECT_TRUE(Near(Mix(test::FrameColour(0), BACKGROUND, c.alpha), drawn));
    }
}

} // namespace
