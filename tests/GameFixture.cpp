#include "GameFixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "TestSupport.h"
#include "media/CMySound.h"
#include "platform/CPlatform.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"

static std::vector<Mix_Chunk*> playedChunks;

static void RecordSound(Mix_Chunk* chunk)
{
    playedChunks.push_back(chunk);
}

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
    CTimer::DestroyInstance();

    ASSERT_TRUE(CFramework::GetInstance()->Init());
    game = new CGame();
    game->Load();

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
        game->Unload();
        CFramework::GetInstance()->Shutdown();
        CFramework::DestroyInstance();
        delete game;
        game = nullptr;
    }
    CTimer::DestroyInstance();
    CTimer::SetTickSource(nullptr);
    CPlatform::OverrideDataFolder(nullptr);
    if (!oldDir.empty())
    {
        EXPECT_EQ(0, chdir(oldDir.c_str()));
    }
    test::RemoveTree(dir);
}

void GameFixture::Frame(Uint32 milliseconds)
{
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
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    SDL_PushEvent(&event);
}

void GameFixture::PushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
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
