// SPDX-License-Identifier: GPL-3.0-or-later
#include "GameFixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "TestSupport.h"
#include "media/CMySound.h"
#include "platform/CPlatform.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"
#include "shell/CalendarTime.h"

// Builds a complete game for each test, drives it frame by frame and takes it down again. SetUp
// prepares the folder, the clocks and the random seed before the framework starts, and TearDown
// gives back the process-wide settings it changed. Input is queued as SDL events, while sounds
// come back through a hook that fills playedChunks until TakeSounds empties it. The later helpers
// catch standard error, read the scores over a connection of their own and bring the game into a
// known playing state.
static std::vector<Mix_Chunk*> playedChunks;

static void RecordSound(Mix_Chunk* chunk)
{
    playedChunks.push_back(chunk);
}

// A failed ASSERT leaves SetUp at once, but GoogleTest still calls TearDown, which therefore has
// to cope with a game that was not created and a folder that was not changed.
void GameFixture::SetUp()
{
    dir = test::MakeTempDir();
    test::MakeGameFolder(dir);
    dataDir = dir + "/data";
    databasePath = dataDir + "/Kvimbo/score/scores.db";
    ASSERT_EQ(0, std::system(("mkdir -p '" + dataDir + "/Kvimbo/score'").c_str()));

    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    oldDir = cwd;
    ASSERT_EQ(0, chdir(dir.c_str()));

    CPlatform::OverrideDataFolder(dataDir.c_str());
    test::SetTicks(1000);
    CTimer::SetTickSource(&test::TestTicks);
    // Drops a timer left by an earlier test, so that the next one is created with the test's tick
    // source already in place.
    CTimer::DestroyInstance();
    // The calendar stands still unless a test moves it: the same tasks and
    // points in every run.
    test::SetCalendarSecond(CALENDAR_START);
    SetCalendarSource(&test::TestCalendarSecond);
    std::srand(1);

    BeforeLoad();
    ASSERT_TRUE(CFramework::GetInstance()->Init());
    game = new CGame();
    game->practiceMode = PracticeMode();
    game->Load();

    // Forgets chunks recorded in an earlier test. The hook goes in after Load, so sounds played
    // while loading are not recorded.
    playedChunks.clear();
    CMySound::SetPlayHook(&RecordSound);

    // Forget what the window's creation queued, so each test's input is all
    // there is.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void GameFixture::TearDown()
{
    CMySound::SetPlayHook(nullptr);
    if (game != nullptr)
    {
        // The same order as in main: unload, shut the framework down, destroy it, and let the game
        // object go last.
        game->Unload();
        CFramework::GetInstance()->Shutdown();
        CFramework::DestroyInstance();
        delete game;
        game = nullptr;
    }
    CTimer::DestroyInstance();
    CTimer::SetTickSource(nullptr);
    SetCalendarSource(nullptr);
    CPlatform::OverrideDataFolder(nullptr);
    if (!oldDir.empty())
    {
        // EXPECT rather than ASSERT, so that the folder is still removed when this fails. The
        // process leaves the folder before it is deleted.
        EXPECT_EQ(0, chdir(oldDir.c_str()));
    }
    test::RemoveTree(dir);
}

void GameFixture::Frame(Uint32 milliseconds)
{
    // The clock moves first, so the frame already sees the time that is meant to have passed.
    test::AdvanceTicks(milliseconds);
    game->RunFrame();
}

void GameFixture::Frames(int count, Uint32 milliseconds)
{
    for (int i = 0; i < count; ++i)
        Frame(milliseconds);
}

void GameFixture::PushKey(SDL_Scancode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = key;
    // The key code is derived from the scancode through SDL's current layout, so the event carries
    // both.
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    SDL_PushEvent(&event);
}

void GameFixture::PushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Text longer than the event's fixed array is cut and still ends in a zero byte.
    SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
    SDL_PushEvent(&event);
}

void GameFixture::PushQuit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

CApple& GameFixture::AddApple(int result, float x, float y)
{
    CApple apple;
    apple.Init(game->appleSprite, 10, x, y, true);
    // Set after Init, so the test's number stands whatever Init put there, and before the apple is
    // copied into the list.
    apple.result = result;
    game->apples.push_back(apple);
    return game->apples.back();
}

std::vector<std::string> GameFixture::TakeSounds()
{
    CMySound* sound = CMySound::GetInstance();
    std::vector<std::string> names;
    for (Mix_Chunk* chunk : playedChunks)
    {
        // Chunks are told apart by address, so the names hold for the sound service as it is
        // loaded now.
        if (chunk == sound->boingChunk)
            names.push_back("boing");
        else if (chunk == sound->successChunk)
            names.push_back("success");
        else if (chunk == sound->failChunk)
            names.push_back("fail");
        else
            names.push_back("other");
    }
    playedChunks.clear();
    return names;
}

// Helpers of the score and screen tests.
#include <sqlite3.h>

#include <cstdio>

StderrCapture::StderrCapture()
{
    // Text buffered before the switch still belongs to the real standard error.
    std::fflush(stderr);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/ombrelux-stderr-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    // savedFd stays -1 here, so Stop returns an empty string and leaves standard error alone.
    if (fd < 0)
        return;
    path = buffer.data();
    savedFd = dup(STDERR_FILENO);
    // Descriptor 2 now refers to the file itself, so the first descriptor can be closed.
    dup2(fd, STDERR_FILENO);
    close(fd);
}

StderrCapture::~StderrCapture()
{
    Stop();
}

std::string StderrCapture::Stop()
{
    // A second Stop, or the destructor after a Stop, ends here and restores nothing twice.
    if (savedFd < 0)
        return std::string();
    // Without this flush, text still in the buffer would go to the restored standard error and be
    // missing from the result.
    std::fflush(stderr);
    dup2(savedFd, STDERR_FILENO);
    close(savedFd);
    savedFd = -1;
    std::string text = test::ReadFile(path);
    unlink(path.c_str());
    return text;
}

std::vector<StoredScore> ReadStoredScores(const std::string& databasePath)
{
    std::vector<StoredScore> stored;
    sqlite3* db = nullptr;
    // Read-only opening creates no file, so a missing database gives an empty list.
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "select name, score from scores order by id", -1, &statement,
                               nullptr) == SQLITE_OK)
        {
            while (sqlite3_step(statement) == SQLITE_ROW)
            {
                const unsigned char* name = sqlite3_column_text(statement, 0);
                stored.push_back(StoredScore{name != nullptr ? reinterpret_cast<const char*>(name) : "",
                                             sqlite3_column_int64(statement, 1)});
            }
        }
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return stored;
}

// Helpers of the play tests.
#include "shell/CFramework.h"
#include "shell/CTimer.h"

void PlayFixture::StartGame()
{
    // Frames of no time: the clock stays on a whole second, so that frame
    // times of a quarter second and their sums are exact.
    Frame(0);
    PushKey(SDL_SCANCODE_F5);
    Frame(0);
    ASSERT_EQ(STATE_PLAYING, game->state);
    ClearApples();
    game->spawnTimer = 0.0f;
    // Throws away the sounds of starting, so the test hears its own.
    TakeSounds();
}

void PlayFixture::ClearApples()
{
    for (CApple& apple : game->apples)
    {
        // The labels are freed while the list still holds their pointers.
        SDL_FreeSurface(apple.label);
        apple.label = nullptr;
    }
    game->apples.clear();
}

void PlayFixture::PutHorsesOut()
{
    for (CHorse& horse : game->horses)
    {
        horse.hits = CHorse::MAX_HITS;
        horse.alive = false;
    }
}

void PlayFixture::PushDigits(const std::string& keys)
{
    for (char c : keys)
    {
        if (c == ' ')
            PushKey(SDL_SCANCODE_SPACE);
        else if (c == '0')
            PushKey(SDL_SCANCODE_0);
        else if (c >= '1' && c <= '9')
            PushKey(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1')));
    }
}

void PlayFixture::SetDelta(float seconds)
{
    CTimer::GetInstance()->delta = seconds;
}

Uint32 PlayFixture::ScreenRgb(int x, int y)
{
    // The mask drops the top byte, so alpha plays no part in comparisons with SheetRgb.
    return test::PixelAt(CFramework::GetInstance()->screen, x, y) & 0x00FFFFFFu;
}

Uint32 PlayFixture::SheetRgb(int n)
{
    return test::FrameColour(n) & 0x00FFFFFFu;
}
