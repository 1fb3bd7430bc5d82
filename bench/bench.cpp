// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux_bench: how long the game takes to compose and show one frame.
//
//   ombrelux_bench [--quick] [GAME_FOLDER]
//
// Runs the real game under SDL's dummy drivers, from GAME_FOLDER (ImgData/,
// Sound/, fonts/; by default the folder of this program), and measures the
// median time of a frame for the bare path (clear and present, nothing
// drawn) and for the game's screens held still: the frame clock does not
// move, so nothing falls, spawns or expires and the witch keeps casting.
// It counts the heap allocations of those steady frames (there must be
// none) and the time from process start to the first presented frame.
// --quick measures fewer frames, for a look at the figures in CI.
#include <SDL.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/AllocCounter.h"
#include "classroom/CClassRecord.h"
#include "game/CGame.h"
#include "game/CPracticeMode.h"
#include "learning/CFactBook.h"
#include "learning/ChoosePracticeTask.h"
#include "media/CMySound.h"
#include "platform/CPlatform.h"
#include "shell/CFramework.h"
#include "tools/Scenes.h"

namespace
{

struct Settings
{
    int rounds;
    int warmup;
    int frames;
    int startups;
};

constexpr Settings FULL{5, 10, 100, 9};
constexpr Settings QUICK{2, 5, 40, 3};

long long ClockNs(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long MonotonicNs()
{
    return ClockNs(CLOCK_MONOTONIC);
}

// The processor time of this thread: unlike the wall clock it does not
// count the time other programs of a busy machine take from the frame.
long long ThreadCpuNs()
{
    return ClockNs(CLOCK_THREAD_CPUTIME_ID);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// One measured scene: its set-up (run before every round) and its frame.
struct Scene
{
    const char* name;
    std::function<void()> setUp;
    std::function<void()> frame;
    std::vector<double> microseconds;     // processor time of the frame
    std::vector<double> wallMicroseconds; // wall-clock time of the frame
    long maxAllocations = 0;        // the game's, most in one frame
    long maxPresentAllocations = 0; // SDL_RenderPresent's, most in one frame
};

void TimeOneFrame(Scene& scene)
{
    alloc_counter::Start();
    const long long wallStart = MonotonicNs();
    const long long start = ThreadCpuNs();
    scene.frame();
    const long long end = ThreadCpuNs();
    const long long wallEnd = MonotonicNs();
    const long allocations = alloc_counter::Stop();
    const long inPresent = alloc_counter::InsidePresent();
    scene.microseconds.push_back(static_cast<double>(end - start) / 1000.0);
    scene.wallMicroseconds.push_back(static_cast<double>(wallEnd - wallStart) / 1000.0);
    scene.maxAllocations = std::max(scene.maxAllocations, allocations - inPresent);
    scene.maxPresentAllocations = std::max(scene.maxPresentAllocations, inPresent);
}

// The frames of a scene alternate with frames of the bare path, so both
// see the same machine: a busy spell slows the two alike, and the ratio
// holds.
void Measure(Scene& scene, Scene& bare, const Settings& settings)
{
    scene.setUp();
    for (int i = 0; i < settings.warmup; ++i)
    {
        bare.frame();
        scene.frame();
    }
    for (int i = 0; i < settings.frames; ++i)
    {
        TimeOneFrame(bare);
        TimeOneFrame(scene);
    }
}

// ---------------------------------------------------------------- start-up

// The child: exactly the start-up of the game (framework, load, music and
// text input as the main loop starts them, the first frame with its
// present), then the moment of that first present on the pipe.
int StartupChild(const char* gameFolder, const char* dataFolder, int pipeOut)
{
    scenes::UseDummyDrivers();
    if (!scenes::EnterGameFolder(gameFolder))
        return 1;
    CPlatform::OverrideDataFolder(dataFolder);
    if (!CFramework::GetInstance()->Init())
    {
        CFramework::GetInstance()->Shutdown();
        return 1;
    }
    long long presented[2] = {0, 0};
    {
        CGame game;
        game.Load();
        CMySound* sound = CMySound::GetInstance();
        if (sound->music != nullptr)
            Mix_PlayMusic(sound->music, -1);
        SDL_StartTextInput();
        game.RunFrame();
        presented[0] = MonotonicNs();
        presented[1] = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
        game.Unload();
        CFramework::GetInstance()->Shutdown();
        CFramework::DestroyInstance();
    }
    const ssize_t written = write(pipeOut, presented, sizeof(presented));
    return written == static_cast<ssize_t>(sizeof(presented)) ? 0 : 1;
}

struct Startup
{
    double wallMs;    // from just before the fork to the first present
    double processMs; // processor time of the child (all its threads) until then
};

// Starts this program anew in its child mode; false when the child failed.
bool StartupOnce(const std::string& self, const std::string& gameFolder, const std::string& dataFolder,
                 Startup& result)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const long long start = MonotonicNs();
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(self.c_str(), self.c_str(), "--startup-child", gameFolder.c_str(), dataFolder.c_str(),
              fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    long long presented[2] = {0, 0};
    const ssize_t got = child > 0 ? read(fds[0], presented, sizeof(presented)) : -1;
    close(fds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (child <= 0 || got != static_cast<ssize_t>(sizeof(presented)) || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    result.wallMs = static_cast<double>(presented[0] - start) / 1e6;
    result.processMs = static_cast<double>(presented[1]) / 1e6;
    return true;
}

std::string SelfPath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    buffer[length] = '\0';
    return buffer;
}

} // namespace

// The game's frames while the class service's socket takes connections
// and never answers: practice mode asks for a history, the start page's
// best three are asked for every 100 ms, and a finished game is handed
// over; every frame runs with the clock going, as in play.
struct SilentPeer
{
    double longestMs = 0.0;
    double longestProcessorMs = 0.0;
    double aloneLongestMs = 0.0; // the same frames without the class record
    double aloneProcessorMs = 0.0;
    long longestWaits = 0;
    long aloneWaits = 0;
    int frames = 0;
    double seconds = 0.0;
    bool ended = false;
};

// The longest of the game's frames over seconds (and the processor time
// that frame's thread had), and how many ran.
double LongestFrame(CGame& game, double seconds, int& frames, double& processorMs, long& waits)
{
    double longest = 0.0;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 start = SDL_GetPerformanceCounter();
    while (static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(frequency) < seconds)
    {
        const Uint64 before = SDL_GetPerformanceCounter();
        const long long cpuBefore = ClockNs(CLOCK_THREAD_CPUTIME_ID);
        rusage usageBefore{};
        getrusage(RUSAGE_THREAD, &usageBefore);
        game.RunFrame();
        const double ms = 1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - before) /
                          static_cast<double>(frequency);
        if (ms > longest)
        {
            longest = ms;
            processorMs = static_cast<double>(ClockNs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore) / 1e6;
            // Waits the frame chose (a lock, a file, a socket); being put
            // aside for other programs does not count.
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            waits = usage.ru_nvcsw - usageBefore.ru_nvcsw;
        }
        ++frames;
    }
    return longest;
}

SilentPeer SilentPeerFrames(CGame& game, const std::string& folder, double seconds)
{
    SilentPeer result;
    result.seconds = seconds;
    const std::string path = folder + "/stumm.sock";
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    if (listening < 0 || bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listening, 64) != 0)
        return result;
    scenes::ClearField(game);
    game.helpVisible = false;
    game.state = STATE_START;
    int aloneFrames = 0;
    result.aloneLongestMs = LongestFrame(game, seconds, aloneFrames, result.aloneProcessorMs, result.aloneWaits);
    CClassRecord::Timing timing;
    timing.pollMs = 100;
    timing.answerMs = 1000;
    timing.exchangeMs = 300;
    CClassRecord* record = new CClassRecord(path, timing, folder + "/ausgang");
    game.classRecord = record;
    record->Start();
    record->RequestHistory("Lena");
    GameRecord finished;
    finished.name = "Lena";
    finished.started = 1796774400;
    finished.ended = finished.started + 60;
    finished.ending = "gameover";
    finished.wrongAnswers = 1;
    record->SendGame(finished);
    result.longestMs = LongestFrame(game, seconds, result.frames, result.longestProcessorMs, result.longestWaits);
    result.ended = record->History() == CClassRecord::HISTORY_FAILED;
    game.classRecord = nullptr;
    record->Stop();
    delete record;
    close(listening);
    unlink(path.c_str());
    return result;
}

int main(int argc, char* argv[])
{
    alloc_counter::Install();

    if (argc == 5 && std::strcmp(argv[1], "--startup-child") == 0)
        return StartupChild(argv[2], argv[3], std::atoi(argv[4]));

    Settings settings = FULL;
    std::string folder;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            settings = QUICK;
        else if (argv[i][0] != '-' && folder.empty())
            folder = argv[i];
        else
        {
            std::fprintf(stderr, "usage: %s [--quick] [GAME_FOLDER]\n", argv[0]);
            return 2;
        }
    }

    scenes::UseDummyDrivers();
    if (!scenes::EnterGameFolder(folder))
        return 1;
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr)
        return 1;
    folder = cwd;
    scenes::TempDataFolder data;
    if (!data.ok())
        return 1;

    std::vector<Scene> results;
    SilentPeer silentPeer;
    {
        CGame game;
        if (!scenes::StartGame(game))
            return 1;
        scenes::InsertSampleScores();

        CFramework* framework = CFramework::GetInstance();
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(framework->renderer, &info);
        SDL_version linked;
        SDL_GetVersion(&linked);
        std::printf("SDL %d.%d.%d, video driver %s, renderer %s, desktop %dx%d\n", linked.major,
                    linked.minor, linked.patch, SDL_GetCurrentVideoDriver(), info.name,
                    framework->desktopRect.w, framework->desktopRect.h);

        // The clock stands still while measuring: every frame has delta 0.
        const scenes::Playing typical{10, 3, 2, 1, 12300};
        const scenes::Playing worst{40, 10, 5, 1, 12300};
        bool nameTyped = false;
        auto runFrame = [&game] { game.RunFrame(); };

        results.push_back(Scene{"bare path (clear + present)", [] {},
                                [framework] {
                                    SDL_FillRect(framework->screen, nullptr,
                                                 SDL_MapRGB(framework->screen->format, 0, 0, 0));
                                    framework->Present();
                                },
                                {}, {}});
        results.push_back(Scene{"start page",
                                [&game, &nameTyped] {
                                    scenes::ClearField(game);
                                    game.helpVisible = false;
                                    game.state = STATE_START;
                                    if (!nameTyped)
                                        scenes::PushText("Lena");
                                    nameTyped = true;
                                },
                                runFrame, {}, {}});
        results.push_back(Scene{"playing, typical (10 apples)",
                                [&game, typical] { scenes::SetUpPlaying(game, typical); }, runFrame, {}, {}});
        results.push_back(Scene{"playing, worst (40 apples)",
                                [&game, worst] { scenes::SetUpPlaying(game, worst); }, runFrame, {}, {}});
        results.push_back(Scene{"help over play",
                                [&game, typical] {
                                    scenes::SetUpPlaying(game, typical);
                                    game.helpVisible = true;
                                },
                                runFrame, {}, {}});
        results.push_back(Scene{"game over",
                                [&game] {
                                    scenes::ClearField(game);
                                    game.helpVisible = false;
                                    game.state = STATE_GAME_OVER;
                                },
                                runFrame, {}, {}});

        // Rounds over all scenes, so a slow spell of a shared machine does
        // not land on one scene alone.
        for (int round = 0; round < settings.rounds; ++round)
            for (std::size_t i = 1; i < results.size(); ++i)
                Measure(results[i], results[0], settings);

        // Practice mode last, since it stays on once started: the typical
        // playing frame with the mark and two solved tasks, and the choice
        // of one new apple's task from a child's record in every frame (the
        // range 99, where it weighs the most facts).
        CPracticeRandom random(1);
        results.push_back(Scene{"playing, practice mode",
                                [&game, typical] {
                                    if (game.practice == nullptr)
                                    {
                                        game.practiceMode = true;
                                        game.practice = new CPracticeMode();
                                        game.practice->Load();
                                        game.playerName = "Lena";
                                        game.practice->Begin(game.playerName, game.record.started,
                                                             CGame::START_SPAWN_INTERVAL, nullptr);
                                        for (int i = 0; i < 3000; ++i)
                                        {
                                            TaskOutcome outcome;
                                            outcome.lhs = i % 99 + 1;
                                            outcome.rhs = i % 7 + 1;
                                            outcome.result = outcome.lhs * outcome.rhs;
                                            outcome.range = 99;
                                            outcome.kind = i % 5 == 0 ? OUTCOME_HORSE : OUTCOME_ANSWERED;
                                            outcome.seconds = 4.0f;
                                            outcome.ownSeconds = 2.5f;
                                            // Spread over two weeks of days.
                                            CFactBook& book = *game.practice->book;
                                            book.Add(outcome, book.Today() - 14 + i / 200, i / 30, true);
                                        }
                                    }
                                    scenes::SetUpPlaying(game, typical);
                                    // Two missed tasks standing solved.
                                    game.practice->solvedTasks.Clear();
                                    game.practice->solvedTasks.Show(game.apples.front(), game.playTime);
                                    game.practice->solvedTasks.Show(game.apples.back(), game.playTime);
                                },
                                [&game, &random] {
                                    game.RunFrame();
                                    PracticeTask task;
                                    if (!ChoosePracticeTask(*game.practice->book, game.practice->round, 99, true,
                                                            random, task))
                                        std::fprintf(stderr, "practice mode chose no task\n");
                                },
                                {}, {}});
        for (int round = 0; round < settings.rounds; ++round)
            Measure(results.back(), results[0], settings);

        silentPeer = SilentPeerFrames(game, data.path, settings.rounds == QUICK.rounds ? 2.0 : 5.0);
        scenes::StopGame(game);
    }

    std::vector<double> startups;
    std::vector<double> startupProcessor;
    const std::string self = SelfPath();
    for (int i = 0; i < settings.startups; ++i)
    {
        Startup startup{};
        if (!StartupOnce(self, folder, data.path, startup))
            continue;
        startups.push_back(startup.wallMs);
        startupProcessor.push_back(startup.processMs);
    }

    const double bare = Median(results[0].microseconds);
    long allocations = 0;
    long presentAllocations = 0;
    std::printf("\n%-30s %10s %8s %10s %8s %8s\n", "frame", "cpu us", "ratio", "wall us", "allocs",
                "present");
    for (const Scene& scene : results)
    {
        const double median = Median(scene.microseconds);
        std::printf("%-30s %10.1f %8.2f %10.1f %8ld %8ld\n", scene.name, median,
                    bare > 0 ? median / bare : 0.0, Median(scene.wallMicroseconds), scene.maxAllocations,
                    scene.maxPresentAllocations);
        allocations = std::max(allocations, scene.maxAllocations);
        presentAllocations = std::max(presentAllocations, scene.maxPresentAllocations);
    }
    std::printf("(medians of %d frames each, %d of the bare path, taken in turn with the others;\n"
                " ratio: processor time against the bare path; allocs: the most in one frame\n"
                " outside SDL_RenderPresent, present: the most inside it)\n\n",
                settings.rounds * settings.frames,
                settings.rounds * settings.frames * static_cast<int>(results.size() - 1));

    std::printf("allocations counted: %s\n", alloc_counter::Coverage());
    std::printf("allocations inside SDL_RenderPresent per frame: %ld (SDL's renderer)\n",
                presentAllocations);
    std::printf("allocations per steady frame: %ld\n", allocations);
    if (startups.size() == static_cast<std::size_t>(settings.startups))
        std::printf("start-up to first frame: %.1f ms (processor time %.1f ms; median of %d runs)\n",
                    Median(startups), Median(startupProcessor), settings.startups);
    else
        std::printf("start-up to first frame: failed in %zu of %d runs\n",
                    static_cast<std::size_t>(settings.startups) - startups.size(), settings.startups);

    std::printf("longest frame beside a class service that never answers: %.1f ms, %.1f ms of it on the processor,"
                " %ld waits of its own (%d frames in %.0f s, with a history asked, the best three asked, a game"
                " handed over; the history failed at its deadline: %s); the same frames without a class record:"
                " %.1f ms, %.1f ms on the processor, %ld waits of its own\n",
                silentPeer.longestMs, silentPeer.longestProcessorMs, silentPeer.longestWaits, silentPeer.frames,
                silentPeer.seconds, silentPeer.ended ? "yes" : "no", silentPeer.aloneLongestMs,
                silentPeer.aloneProcessorMs, silentPeer.aloneWaits);
    const double typicalRatio = bare > 0 ? Median(results[2].microseconds) / bare : 0.0;
    const double worstRatio = bare > 0 ? Median(results[3].microseconds) / bare : 0.0;
    std::printf("worst/present ratio: %.2f\n", worstRatio);
    std::printf("playing/present ratio: %.2f\n", typicalRatio);
    std::fflush(stdout);
    return allocations == 0 && startups.size() == static_cast<std::size_t>(settings.startups) ? 0 : 1;
}
