// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/Scenes.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <vector>

#include "game/CWitch.h"
#include "platform/CPlatform.h"
#include "scores/CDBConnection.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"
#include "shell/CalendarTime.h"

namespace fs = std::filesystem;

namespace scenes
{

// Must run before SDL starts video and sound, which is when it reads these variables. The 1
// replaces values the caller's environment already holds.
void UseDummyDrivers()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// An empty folder means the one the running program lies in. The change holds for the whole
// process, so relative paths mean something else afterwards.
bool EnterGameFolder(const std::string& folder)
{
    std::string target = folder;
    if (target.empty())
    {
        char* base = SDL_GetBasePath();
        if (base == nullptr)
        {
            std::fprintf(stderr, "Programmordner unbekannt: %s\n", SDL_GetError());
            return false;
        }
        target = base;
        SDL_free(base);
    }
    if (chdir(target.c_str()) != 0)
    {
        std::perror(target.c_str());
        return false;
    }
    return true;
}

// Resolves against the current folder, so a path meant from the caller's folder has to come
// through here before EnterGameFolder. When that fails the path comes back unchanged.
std::string Absolute(const std::string& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// path is set only once the folder and its subfolders exist. After a failure it stays empty, and
// the destructor then leaves everything alone.
TempDataFolder::TempDataFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                          "/ombrelux-data-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
    {
        std::perror("mkdtemp");
        return;
    }
    std::error_code error;
    fs::create_directories(fs::path(buffer.data()) / "Kvimbo" / "score", error);
    if (error)
    {
        std::fprintf(stderr, "%s: %s\n", buffer.data(), error.message().c_str());
        fs::remove_all(buffer.data(), error);
        return;
    }
    path = buffer.data();
    CPlatform::OverrideDataFolder(path.c_str());
}

TempDataFolder::~TempDataFolder()
{
    if (path.empty())
        return;
    // The override goes first, so it no longer names the folder when that is deleted.
    CPlatform::OverrideDataFolder(nullptr);
    std::error_code error;
    fs::remove_all(path, error);
}

// The scripted clock, in milliseconds. StartGame hands Ticks to CTimer, so game time moves only
// when SetTicks or AdvanceTicks is called.
static Uint64 ticks = 1000;

void SetTicks(Uint64 ms)
{
    ticks = ms;
}

void AdvanceTicks(Uint64 ms)
{
    ticks += ms;
}

Uint64 Ticks()
{
    return ticks;
}

// A calendar second that never moves: the tasks, places and points of the
// scenes come out the same in every run, and so do their pictures.
static Uint32 StillCalendar()
{
    return 1796515200u;
}

// Clock, calendar and random seed are set before the framework and the game start, so that loading
// already runs on fixed values. On false the framework is shut down again and the game was not
// loaded.
bool StartGame(CGame& game)
{
    CTimer::SetTickSource(&Ticks);
    CTimer::DestroyInstance();
    SetCalendarSource(&StillCalendar);
    std::srand(1);
    if (!CFramework::GetInstance()->Init())
    {
        CFramework::GetInstance()->Shutdown();
        return false;
    }
    game.Load();
    // The window's creation queues events of its own; the scenes start with
    // an empty queue so each pushed event is taken in the next frame.
    SDL_PumpEvents();
    // Pumping first brings waiting system events into the queue, where the flush can reach them.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return true;
}

// Undoes StartGame: the game unloads while the framework is still up, and the scripted sources are
// taken out last.
void StopGame(CGame& game)
{
    game.Unload();
    CFramework::GetInstance()->Shutdown();
    CFramework::DestroyInstance();
    CTimer::DestroyInstance();
    CTimer::SetTickSource(nullptr);
    SetCalendarSource(nullptr);
}

// Opens nothing itself; the shared connection must already be open on the score file.
void InsertSampleScores()
{
    CDBConnection* db = CDBConnection::GetInstance();
    db->InsertScore("Mia", 18400);
    db->InsertScore("Jonas", 12700);
    db->InsertScore("Lea", 9300);
}

// Sends the press without a release. SDL copies the event into its queue, so a local one will do.
void PushKey(SDL_Scancode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    SDL_PushEvent(&event);
}

void PushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Text too long for the event's fixed array is cut, with room kept for the terminating zero.
    SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
    SDL_PushEvent(&event);
}

// The label surfaces are freed by hand here, as clearing the list alone would lose the pointers to
// them.
void ClearField(CGame& game)
{
    for (CApple& apple : game.apples)
    {
        if (apple.label != nullptr)
            SDL_FreeSurface(apple.label);
        apple.label = nullptr;
    }
    game.apples.clear();
    game.popups.clear();
}

CApple& AddApple(CGame& game, float x, float y, bool multiply, int animationFrame)
{
    game.apples.emplace_back();
    CApple& apple = game.apples.back();
    apple.Init(game.appleSprite, game.maxFactor, x, y, multiply);
    // Set after Init so the requested picture stands; numbers past the last frame wrap round.
    apple.frame = static_cast<float>(animationFrame % CApple::FRAME_COUNT);
    return apple;
}

// Writes the scene straight into a loaded game without running a frame. Sprites, witch and horses
// must exist already, so StartGame comes first.
void SetUpPlaying(CGame& game, const Playing& scene)
{
    game.state = STATE_PLAYING;
    game.helpVisible = false;
    game.spawnTimer = 0.0f;
    game.answer.clear();
    ClearField(game);

    // Ten to a row, four rows at most before the grid starts over; the lowest
    // row stays well above the line where the horses catch apples.
    std::list<SDL_Rect> struck;
    for (int i = 0; i < scene.apples; ++i)
    {
        // For i = 14: column 4, row 1, so x = 12 + 304 + 8 = 324 and y = 20 + 88 + 6 = 114. Apple
        // 40 lands on the place of apple 0.
        const int column = i % 10;
        const int row = (i / 10) % 4;
        CApple& apple = AddApple(game, static_cast<float>(12 + 76 * column + 8 * row),
                                 static_cast<float>(20 + 88 * row + 6 * (column % 3)), i % 2 == 0,
                                 3 * i);
        // The first apples made become the targets; with fewer apples than targets asked for, all
        // of them are struck.
        if (static_cast<int>(struck.size()) < scene.targets)
            struck.push_back(SDL_Rect{apple.rect.x, apple.rect.y, CApple::CELL_SIZE, CApple::CELL_SIZE});
    }

    for (int i = 0; i < scene.popups; ++i)
    {
        // Popup 14 stands at x = 40 + 280 = 320, y = 130 + 90 = 220. The last argument runs
        // through 0 to HIT_FRAME in turn.
        game.popups.emplace_back();
        game.popups.back().Init(game.popupSprite, 40 + 70 * (i % 10), 130 + 90 * ((i / 10) % 3),
                                i % (CPopup::HIT_FRAME + 1));
    }

    CWitch* witch = game.witch;
    witch->timer = 0.0f;
    if (scene.targets > 0)
    {
        witch->frame = CWitch::FRAME_CAST;
        witch->SetTargets(struck);
    }
    else
    {
        witch->frame = CWitch::FRAME_REST;
    }

    bool first = true;
    for (CHorse& horse : game.horses)
    {
        // All lost lives go to the first horse; the others stay unhurt. With lostLives at MAX_HITS
        // the first one is out.
        horse.hits = first ? scene.lostLives : 0;
        horse.alive = horse.hits < CHorse::MAX_HITS;
        first = false;
    }

    game.score = scene.score;
    game.scoreDirty = true;
}

} // namespace scenes
