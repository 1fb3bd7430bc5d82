// SPDX-License-Identifier: GPL-3.0-or-later
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "game/CHorse.h"
#include "media/CMyFont.h"
#include "platform/CPlatform.h"
#include "scores/CDBConnection.h"
#include "shell/CFramework.h"

namespace
{

// Checks what the game draws by comparing pixels. The helpers render the expected text or panel
// with the game's own fonts and bitmap, then compare it with the game's surfaces or with the back
// buffer. The fixture drives the game frame by frame through keys, and also sets scores, dirty
// flags and database rows directly. Many tests rest on those flags: a surface is rendered again
// only when its flag is set and the current screen draws it.
const SDL_Color WHITE{255, 255, 255, 255};

// The smallest rectangle holding every pixel that passes the test; w 0 when none.
template <class Test>
SDL_Rect BoundingBox(SDL_Surface* surface, const SDL_Rect& region, Test test)
{
    // The start values lie outside any region, so the first passing pixel sets all four edges. If
    // none passes, x1 stays -1, which marks the empty result.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = region.y; y < region.y + region.h; ++y)
        for (int x = region.x; x < region.x + region.w; ++x)
            if (test(test::PixelAt(surface, x, y)))
            {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return SDL_Rect{0, 0, 0, 0};
    // Both edges belong to the box, hence the + 1: columns 3 to 5 give a width of 3.
    return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Pure white pixels of the back buffer: where a white text lies fully opaque.
SDL_Rect WhiteBox(const SDL_Rect& region)
{
    // The top byte is masked off. Half-covered edge pixels of a text mix with the background and
    // normally miss pure white, which is why OpaqueBox counts only pixels of full alpha.
    return BoundingBox(CFramework::GetInstance()->screen, region,
                       [](Uint32 p) { return (p & 0x00FFFFFFu) == 0x00FFFFFFu; });
}

// The fully opaque pixels of a rendered text, moved to where it is drawn.
SDL_Rect OpaqueBox(SDL_Surface* text, int atX, int atY)
{
    SDL_Rect box = BoundingBox(text, SDL_Rect{0, 0, text->w, text->h},
                               [](Uint32 p) { return (p >> 24) == 0xFFu; });
    // An empty box is not moved, so it keeps width 0 and SameRect can recognise it.
    if (box.w > 0)
    {
        box.x += atX;
        box.y += atY;
    }
    return box;
}

std::string Describe(const SDL_Rect& r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) +
           ", " + std::to_string(r.h) + ")";
}

::testing::AssertionResult SameRect(const SDL_Rect& expected, const SDL_Rect& got)
{
    // Two empty boxes would be equal, and a text that was never drawn would pass. An expected box
    // without width therefore counts as a failure.
    if (expected.w > 0 && SDL_RectEquals(&expected, &got))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << Describe(expected) << ", got "
                                         << Describe(got);
}

// Same size and the same colour in every pixel (alpha left aside).
::testing::AssertionResult SamePixels(SDL_Surface* expected, SDL_Surface* got)
{
    // The game's text and panel pointers can be null; this turns that into a failed check instead
    // of a crash.
    if (expected == nullptr || got == nullptr)
        return ::testing::AssertionFailure() << "missing surface";
    // Equal sizes are needed before the loop, which reads both surfaces at the same coordinates.
    if (expected->w != got->w || expected->h != got->h)
        return ::testing::AssertionFailure() << "expected " << expected->w << "x" << expected->h
                                             << ", got " << got->w << "x" << got->h;
    for (int y = 0; y < got->h; ++y)
        for (int x = 0; x < got->w; ++x)
        {
            const Uint32 e = test::PixelAt(expected, x, y) & 0x00FFFFFFu;
            const Uint32 g = test::PixelAt(got, x, y) & 0x00FFFFFFu;
            if (e != g)
                return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") expected "
                                                     << std::hex << e << ", got " << g;
        }
    return ::testing::AssertionSuccess();
}

// The picture drawn whole at (atX, atY) of the back buffer.
::testing::AssertionResult ShownAt(SDL_Surface* picture, int atX, int atY)
{
    if (picture == nullptr)
        return ::testing::AssertionFailure() << "no picture";
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    for (int y = 0; y < picture->h; ++y)
        for (int x = 0; x < picture->w; ++x)
        {
            // Compares every pixel of the picture, so anything drawn over part of it fails too.
            // The picture has to fit on the screen at this position, as nothing is clipped here.
            const Uint32 e = test::PixelAt(picture, x, y) & 0x00FFFFFFu;
            const Uint32 g = test::PixelAt(screen, atX + x, atY + y) & 0x00FFFFFFu;
            if (e != g)
                return ::testing::AssertionFailure() << "at (" << x << ", " << y
                                                     << ") of the picture expected " << std::hex
                                                     << e << ", got " << g;
        }
    return ::testing::AssertionSuccess();
}

// The colours of a rectangle of the back buffer.
std::vector<Uint32> ScreenRegion(const SDL_Rect& region)
{
    // Holds copies of the colours, so a region saved before a change can be compared after later
    // frames have redrawn the screen.
    std::vector<Uint32> pixels;
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    for (int y = region.y; y < region.y + region.h; ++y)
        for (int x = region.x; x < region.x + region.w; ++x)
            pixels.push_back(test::PixelAt(screen, x, y) & 0x00FFFFFFu);
    return pixels;
}

// A text as the game's fonts render it: bold and white.
SDL_Surface* RenderText(TTF_Font* font, const std::string& text, bool utf8)
{
    // The style belongs to the shared font object, so it is set before each rendering. The caller
    // owns the returned surface and must free it.
    TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    return utf8 ? TTF_RenderUTF8_Blended(font, text.c_str(), WHITE)
                : TTF_RenderText_Blended(font, text.c_str(), WHITE);
}

// The highscore panel with the given rows written into it.
SDL_Surface* ExpectedPanel(const std::vector<HighscoreRow>& rows)
{
    // Starts from a fresh bitmap, so no text of an earlier panel remains. The path is relative, so
    // the working directory must be the game's folder. The caller frees the result.
    SDL_Surface* panel = SDL_LoadBMP("ImgData/highscore.bmp");
    TTF_Font* font = CMyFont::GetInstance()->smallFont;
    int y = 7;
    for (const HighscoreRow& row : rows)
    {
        SDL_Surface* name = RenderText(font, row.name, false);
        SDL_Surface* points = RenderText(font, row.points, false);
        // The blit uses only x and y and writes the clipped area back into the rectangle, so each
        // row gets new ones. Rows lie at y 7, 27 and 47.
        SDL_Rect nameAt{19, y, 0, 0};
        SDL_Rect pointsAt{146, y, 0, 0};
        SDL_BlitSurface(name, nullptr, panel, &nameAt);
        SDL_BlitSurface(points, nullptr, panel, &pointsAt);
        SDL_FreeSurface(name);
        SDL_FreeSurface(points);
        y += 20;
    }
    return panel;
}

// Pads with zeros to ten places: 305 gives "0000000305". INT_MAX has ten digits and needs no
// padding.
std::string TenDigits(int score)
{
    char text[20];
    std::snprintf(text, sizeof(text), "%010d", score);
    return text;
}

} // namespace

class Screens : public GameFixture
{
protected:
    // One key, handled in the frame that follows.
    void Press(SDL_Scancode key)
    {
        PushKey(key);
        Frame();
    }

    void StartGame()
    {
        // One frame on the start page comes before F5, so the game has drawn its first page when
        // the key arrives.
        Frame();
        Press(SDL_SCANCODE_F5);
        ASSERT_EQ(STATE_PLAYING, game->state);
        for (CApple& apple : game->apples)
        {
            // The label is a plain surface pointer, freed by hand before the list is cleared and
            // set to null so that it cannot be freed twice.
            SDL_FreeSurface(apple.label);
            apple.label = nullptr;
        }
        game->apples.clear();
        // Far below zero, so that the apples a test adds are the only ones in play.
        game->spawnTimer = -1.0e9f;
    }

    // Both horses out; the next frame shows the game-over screen.
    void EndGame()
    {
        for (CHorse& horse : game->horses)
        {
            // Both the hits and the alive flag are set, so the horse's state agrees with itself.
            // The first frame after this changes the state, the second draws the new screen.
            horse.hits = CHorse::MAX_HITS;
            horse.alive = false;
        }
        Frame();
        ASSERT_EQ(STATE_GAME_OVER, game->state);
        Frame();
    }

    void Store(const std::string& name, int score)
    {
        // Writes through a handle of its own, past the game's name cleaning and without touching
        // highscoreDirty. A test that wants the row shown must set that flag itself or store
        // before the first frame.
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(databasePath.c_str(), &db));
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "insert into scores(name, score) values(?, ?)",
                                                -1, &statement, nullptr));
        sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 2, score);
        EXPECT_EQ(SQLITE_DONE, sqlite3_step(statement));
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    ::testing::AssertionResult PanelShows(const std::vector<HighscoreRow>& rows)
    {
        // Built anew for every call and freed before returning; the result holds only text, not
        // the surface.
        SDL_Surface* expected = ExpectedPanel(rows);
        ::testing::AssertionResult result = SamePixels(expected, game->highscorePanel);
        SDL_FreeSurface(expected);
        return result;
    }

};

// ---------------------------------------------------------------- score

TEST_F(Screens, ScoreShowsTenDigitsAt700_17AndIsRenderedOnlyWhenDirty)
{
    StartGame();
    ASSERT_NE(nullptr, game->scoreText);
    // The frames inside StartGame have already rendered the zero score and cleared the flag.
    EXPECT_FALSE(game->scoreDirty);
    SDL_Surface* expected = RenderText(CMyFont::GetInstance()->smallFont, "0000000000", false);
    EXPECT_TRUE(SamePixels(expected, game->scoreText));
    SDL_FreeSurface(expected);

    const SDL_Rect corner{600, 0, 200, 60};
    Frame();
    EXPECT_TRUE(SameRect(OpaqueBox(game->scoreText, 700, 17), WhiteBox(corner)));
    // Saved while the score is still 0; the same snapshot serves to show no change without the
    // flag and a change after the strike.
    const std::vector<Uint32> before = ScreenRegion(corner);

    // A changed score without the flag is not rendered again.
    game->score = 123456;
    Frames(3);
    EXPECT_TRUE(before == ScreenRegion(corner)) << "the corner changed without the flag";

    // A strike sets the flag: the corner shows the new score.
    AddApple(56, 100.0f, 100.0f);
    // The keys 5 and 6 enter the 56 of the apple added above, and the space bar strikes with it.
    Press(SDL_SCANCODE_5);
    Press(SDL_SCANCODE_6);
    Press(SDL_SCANCODE_SPACE);
    ASSERT_TRUE(game->apples.empty()) << "the apple was struck";
    // Only a lower bound is given for the gain, so the expected text below is made from the score
    // the game arrived at.
    EXPECT_GE(game->score, 123456 + 100);
    EXPECT_FALSE(game->scoreDirty);
    expected = RenderText(CMyFont::GetInstance()->smallFont, TenDigits(game->score), false);
    EXPECT_TRUE(SamePixels(expected, game->scoreText));
    SDL_FreeSurface(expected);
    EXPECT_TRUE(SameRect(OpaqueBox(game->scoreText, 700, 17), WhiteBox(corner)));
    EXPECT_FALSE(before == ScreenRegion(corner)) << "the corner shows the new score";
}

TEST_F(Screens, ScoreFillsItsTenPlaces)
{
    StartGame();
    for (int score : {0, 305, INT_MAX})
    {
        SCOPED_TRACE("score " + std::to_string(score));
        game->score = score;
        // Assigning the score directly does not set the flag, so the test has to.
        game->scoreDirty = true;
        Frame();
        EXPECT_FALSE(game->scoreDirty);
        SDL_Surface* expected =
            RenderText(CMyFont::GetInstance()->smallFont, TenDigits(score), false);
        EXPECT_TRUE(SamePixels(expected, game->scoreText));
        SDL_FreeSurface(expected);
    }
    // Checks the helper itself: if it cut or widened the number, the comparisons above would rest
    // on a wrong text.
    EXPECT_EQ("2147483647", TenDigits(INT_MAX));
}

TEST_F(Screens, GameOverShowsTheLastScoreAt346_460)
{
    StartGame();
    game->score = 700;
    game->scoreDirty = true;
    // The 700 must be rendered while still playing, because the game-over screen only shows the
    // text it finds.
    Frame();
    EndGame();
    ASSERT_NE(nullptr, game->scoreText);
    SDL_Surface* expected = RenderText(CMyFont::GetInstance()->smallFont, "0000000700", false);
    EXPECT_TRUE(SamePixels(expected, game->scoreText));
    SDL_FreeSurface(expected);
    // The search covers the whole 800 by 600 screen, so any other pure white pixel outside the
    // text would widen the box and fail.
    EXPECT_TRUE(SameRect(OpaqueBox(game->scoreText, 346, 460), WhiteBox(SDL_Rect{0, 0, 800, 600})))
        << "the only text on the game-over screen";

    // This screen renders nothing: a changed score stays unseen.
    game->score = 900;
    game->scoreDirty = true;
    Frame();
    // The flag is still set after a frame, which shows that this screen did not render the new
    // score.
    EXPECT_TRUE(game->scoreDirty);
}

// ---------------------------------------------------------------- highscores

TEST_F(Screens, PanelShowsTheBestThreeRowsAndIsDrawnOnTheStartPage)
{
    Frame();
    EXPECT_FALSE(game->highscoreDirty);
    EXPECT_TRUE(PanelShows({})) << "an empty table gives the bare panel";
    EXPECT_TRUE(ShownAt(game->highscorePanel, 511, 393));

    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, int>> store;
        std::vector<HighscoreRow> shown;
    };
    // The table is not emptied between cases, so the rows add up: the second case still has Ada's
    // 300 from the first. In the third, five rows compete and Ada and Cem drop out behind
    // 12345678, 900 and 700.
    const Case cases[] = {
        {"one row", {{"Ada", 300}}, {{"Ada", ":   0000300"}}},
        {"three rows",
         {{"Ben", 900}, {"Cem", 100}},
         {{"Ben", ":   0000900"}, {"Ada", ":   0000300"}, {"Cem", ":   0000100"}}},
        {"five rows",
         {{"Dan", 700}, {"Eva", 12345678}},
         {{"Eva", ":   12345678"}, {"Ben", ":   0000900"}, {"Dan", ":   0000700"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& row : c.store)
            Store(row.first, row.second);
        // Store bypasses the game, so without this the panel would keep the rows of the case
        // before.
        game->highscoreDirty = true;
        Frame();
        EXPECT_FALSE(game->highscoreDirty);
        EXPECT_TRUE(PanelShows(c.shown));
        EXPECT_TRUE(ShownAt(game->highscorePanel, 511, 393));
    }
}

TEST_F(Screens, PanelIsRebuiltOnlyWhenDirty)
{
    // Stored before the first frame, so the first build of the panel already finds it.
    Store("Ada", 300);
    Frame();
    EXPECT_TRUE(PanelShows({{"Ada", ":   0000300"}}));

    // A new row shows only once the panel is rebuilt.
    Store("Ben", 900);
    Frames(5);
    EXPECT_TRUE(PanelShows({{"Ada", ":   0000300"}}));
    // Ben's 900 is in the table but not on the screen: the old panel is drawn on, not read again
    // in each frame.
    EXPECT_TRUE(ShownAt(game->highscorePanel, 511, 393));

    game->highscoreDirty = true;
    Frame();
    EXPECT_TRUE(PanelShows({{"Ben", ":   0000900"}, {"Ada", ":   0000300"}}));
}

TEST_F(Screens, PanelLiesOverTheHelpInEveryState)
{
    Store("Ada", 300);
    Frame();
    const std::vector<HighscoreRow> rows = {{"Ada", ":   0000300"}};

    Press(SDL_SCANCODE_F1);
    ASSERT_TRUE(game->helpVisible);
    EXPECT_TRUE(PanelShows(rows));
    EXPECT_TRUE(ShownAt(game->highscorePanel, 403, 417)) << "start page";

    // F1 toggles the help, so it is closed here before the game starts and can be opened afresh
    // while playing.
    Press(SDL_SCANCODE_F1);
    StartGame();
    Press(SDL_SCANCODE_F1);
    ASSERT_TRUE(game->helpVisible);
    EXPECT_TRUE(ShownAt(game->highscorePanel, 403, 417)) << "while playing";
    Press(SDL_SCANCODE_F1);
    ASSERT_FALSE(game->helpVisible);

    // The finished game is in the panel the help shows on the game-over screen.
    game->score = 500;
    EndGame();
    // The game-over screen without the help draws no panel, so the flag waits until the help is
    // opened.
    EXPECT_TRUE(game->highscoreDirty) << "not rebuilt without the help";
    Press(SDL_SCANCODE_F1);
    EXPECT_FALSE(game->highscoreDirty);
    // No name was typed, so the finished game is stored as "noname"; its 500 points rank above
    // Ada's 300.
    EXPECT_TRUE(PanelShows({{"noname", ":   0000500"}, {"Ada", ":   0000300"}}));
    EXPECT_TRUE(ShownAt(game->highscorePanel, 403, 417)) << "game over";
}

TEST_F(Screens, PanelWithoutDatabaseShowsTheUnavailableRow)
{
    // A database whose folder is missing, as on a machine without it.
    CDBConnection::DestroyInstance();
    StderrCapture capture;
    EXPECT_FALSE(CDBConnection::GetInstance()->Open((dataDir + "/nowhere/scores.db").c_str()));
    // Ends the capture so that the expected report of the failed open does not appear in the
    // test's output.
    capture.Stop();

    Frame();
    EXPECT_TRUE(PanelShows({{"Keine Highscore Anzeige!", "Fehler"}}));
    EXPECT_TRUE(ShownAt(game->highscorePanel, 511, 393));
}

TEST(ScreensFatal, MissingPanelBitmapEndsTheProgram)
{
    const std::string gameDir = test::MakeTempDir();
    test::MakeGameFolder(gameDir);
    ASSERT_EQ(0, std::remove((gameDir + "/ImgData/highscore.bmp").c_str()));

    const test::RunResult result = test::RunGame(gameDir);
    // The folder goes before the checks, so a failed ASSERT cannot leave it behind.
    test::RemoveTree(gameDir);

    EXPECT_EQ(1, result.status);
    const std::string report = "Fehler beim Laden der Bitmap: ImgData/highscore.bmp\nFehler: ";
    const std::size_t at = result.errorOutput.find(report);
    // Must stop the test here: the position is used in sums below, which would make no sense with
    // npos.
    ASSERT_NE(std::string::npos, at) << "standard error:\n" << result.errorOutput;
    const std::size_t end = result.errorOutput.find('\n', at + report.size());
    ASSERT_NE(std::string::npos, end);
    // The line break lies beyond the start of the reason only if at least one character stands
    // between them.
    EXPECT_GT(end, at + report.size()) << "SDL's reason follows";
    // Searches on from the end of the first report, so only a second one can be found.
    EXPECT_EQ(std::string::npos, result.errorOutput.find("Fehler beim Laden der Bitmap", end))
        << "one report";
}

// ---------------------------------------------------------------- the name

TEST_F(Screens, AnEmptyNameRendersNothing)
{
    Frame();
    EXPECT_EQ(nullptr, game->nameText);
    PushText("A");
    Frame();
    Frame();
    ASSERT_NE(nullptr, game->nameText);
    // Removes the only letter. The surface must be dropped with it, or the old "A" would stay on
    // the start page.
    Press(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ("", game->playerName);
    EXPECT_EQ(nullptr, game->nameText);
    // Ends at y 390 because the highscore panel, with white text of its own, begins at 393.
    EXPECT_EQ(0, WhiteBox(SDL_Rect{0, 0, 800, 390}).w) << "no name on the start page";
}

TEST_F(Screens, TheNameIsShownAsUtf8WithAtMost19Bytes)
{
    struct Case
    {
        const char* what;
        std::string typed;
        std::string shown;
    };
    // The limit counts bytes, but a character is never split. After 18 letters the two-byte
    // \xC3\x84 would end at byte 20, so it is left out whole and 18 bytes remain. After 17 letters
    // it ends at byte 19 and just fits; only the Z is lost.
    const Case cases[] = {
        {"short", "Lena", "Lena"},
        {"umlauts", "J\xC3\xB6rg \xC3\x84\xC3\x9F", "J\xC3\xB6rg \xC3\x84\xC3\x9F"},
        {"26 letters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRS"},
        {"umlaut across the cut", "ABCDEFGHIJKLMNOPQR\xC3\x84Z", "ABCDEFGHIJKLMNOPQR"},
        {"umlaut before the cut", "ABCDEFGHIJKLMNOPQ\xC3\x84Z", "ABCDEFGHIJKLMNOPQ\xC3\x84"},
    };
    Frame();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        game->playerName.clear();
        PushText(c.typed.c_str());
        Frame();
        Frame();
        // The stored name keeps all that was typed; the cut to 19 bytes concerns only what is
        // rendered.
        ASSERT_EQ(c.typed, game->playerName);

        SDL_Surface* expected = RenderText(CMyFont::GetInstance()->largeFont, c.shown, true);
        EXPECT_TRUE(SamePixels(expected, game->nameText));
        SDL_FreeSurface(expected);
        // A text reaching past the right edge is clipped, and its visible box would be narrower
        // than the rendered one. The position is therefore compared only up to a width of 280.
        if (game->nameText != nullptr && 520 + game->nameText->w <= 800)
        {
            EXPECT_TRUE(SameRect(OpaqueBox(game->nameText, 520, 270),
                                 WhiteBox(SDL_Rect{0, 0, 800, 390})));
        }
    }
}
