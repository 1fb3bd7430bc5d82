// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux_practice_bench: does practice mode teach the tables faster, do
// the facts it teaches last, and does "sicher" mean what it says?
//
//   ombrelux_practice_bench [--quick] [GAME_FOLDER]
//
// (--quick: the timings below with fewer runs; the simulation is the same.)
//
// Simulated children (bench/CLearnerModel, six learner models, and
// bench/CSimulatedChild, two ways of reading the screen) play the real game
// object headless: its rules step frame by frame through the tick seam
// without drawing, the calendar seam gives the days, and the child's keys go
// in as SDL key events. Each child plays one five-minute session a day
// (games to their end, Return for the next, F2 when the time is up), with
// the night in between, in practice mode and in the normal game, until 90
// of the 100 facts of the tables 1 to 10 are both truly known (the model's
// chance of recall at least 0.9) and shown "sicher" by the report's rules,
// judged each morning before play. Then it stays away a week. Per model,
// reader and mode it prints the minutes of play to that goal, the share of
// the goal's facts still truly known after the week away, the worst share
// of "sicher" facts truly known on any morning or evening with at least 20
// of them, and the share of apples struck. The goals: practice mode needs at
// most half the normal game's minutes in every model (the median over both
// readers' children); after the week away at least 90 % of the goal's facts
// are still known, in both modes; "sicher" is truly known at least 95 % on
// every such morning and evening, in every model and both modes; in practice
// mode the child strikes 75 to 90 % of the apples; the slow but right child
// meets every fact of the tables within 10 sessions of practice; the
// guessing child has no "sicher" fact after 30 sessions. Exit status 1 when
// one of the last two is missed, or when the states of the file's record
// differ from those of the games folded one by one; the others are printed
// under the table when they are missed (doc/benchmarks.md says why a model
// with published parameters cannot promise them for every learner here).
//
// Then it times what practice mode costs the game: reading and judging the
// history of the busiest child of the report benchmark's school year,
// choosing one task, and a class history of a million rows handed over by
// the class service.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/CLearnerModel.h"
#include "bench/CSimulatedChild.h"
#include "classroom/CClassRecord.h"
#include "classroom/ClassMessage.h"
#include "game/CGame.h"
#include "learning/CFactBook.h"
#include "learning/CPracticeRandom.h"
#include "learning/CPracticeRound.h"
#include "learning/ChoosePracticeTask.h"
#include "learning/CalendarDay.h"
#include "learning/FactMemory.h"
#include "learning/FactState.h"
#include "scores/CClassCache.h"
#include "scores/CDBConnection.h"
#include "scores/CLearningRecordReader.h"
#include "scores/CSampleRecord.h"
#include "scores/LearningRecordSchema.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"
#include "shell/CalendarTime.h"
#include "tools/Scenes.h"

namespace
{

constexpr double DAY = 86400.0;
// One session a day, in frames of this many milliseconds of play.
constexpr double SESSION_SECONDS = 300.0;
constexpr Uint64 FRAME_MS = 50;
// After game over the child looks at its score this long, then presses Return.
constexpr double GAME_OVER_PAUSE = 2.0;
constexpr int GOAL_FACTS = 90;
constexpr double TRULY_KNOWN = 0.9;
constexpr int WEEK_AWAY = 7;
// Mornings and evenings with at least this many "sicher" facts are judged.
constexpr int JUDGED_SICHER = 20;
// The slow child meets every fact within this many sessions; the guessing
// child plays this many.
constexpr int SLOW_SESSIONS = 10;
constexpr int GUESS_SESSIONS = 30;
// Moonshot: the median power-law child, 90 facts known and sure within this
// many minutes of practice.
constexpr double MOONSHOT_MINUTES = 120.0;
const char* const NAME = "Kind";
constexpr int HISTORY_DEADLINE_MS = 30000;

// The simulated calendar (seconds) and frame clock, the game's seams.
double calendarNow = 0.0;
Uint64 ticks = 1000;

Uint32 SimulatedCalendar()
{
    return static_cast<Uint32>(static_cast<long long>(calendarNow) & 0xFFFFFFFFLL);
}

Uint64 SimulatedTicks()
{
    return ticks;
}

// 4 p.m. of the first day, local time: Monday, 7 September 2026.
double FirstAfternoon()
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 8;
    local.tm_mday = 7;
    local.tm_hour = 16;
    local.tm_isdst = -1;
    return static_cast<double>(std::mktime(&local));
}

// Seconds to read a task, to recall its answer, to press a key, and to count
// up a table (1.5 s, and 0.7 s for each step of the smaller factor): a
// recalled answer of two digits takes about 2.6 s, one worked out 4 s and
// more.
const CSimulatedChild::Timing TIMING{0.8, 0.7, 0.35, 1.5, 0.7};
// The slow but right child: 5 to 6 s for every answer.
const CSimulatedChild::Timing SLOW_TIMING{1.6, 2.2, 0.6, 1.5, 0.7};
// The guessing child: a glance, no thought, quick keys.
const CSimulatedChild::Timing GUESS_TIMING{0.3, 0.1, 0.2, 0.0, 0.0};

const CSimulatedChild::Timing& TimingOf(CLearnerModel::Model model)
{
    switch (model)
    {
    case CLearnerModel::MODEL_SLOW_CORRECT:
        return SLOW_TIMING;
    case CLearnerModel::MODEL_GUESSER:
        return GUESS_TIMING;
    default:
        return TIMING;
    }
}

void Key(SDL_Scancode key)
{
    scenes::PushKey(key);
}

// What one child's run gives.
struct Run
{
    int goalDay = -1; // the morning the goal held (sessions played before it), -1: never
    double minutes = 0.0;
    // The facts truly known and "sicher" on the goal's morning, and of them
    // those still truly known after the week away.
    int goalFacts = 0;
    int kept = 0;
    // The worst share of "sicher" facts truly known, over the mornings and
    // evenings with at least JUDGED_SICHER of them (none: judged false).
    bool judged = false;
    double worstShare = 1.0;
    long apples = 0; // apples that left the games until the goal
    long struck = 0;
    // Sessions until every fact of the tables had come (-1: never), and the
    // most facts shown "sicher" at once.
    int allMetAfter = -1;
    int mostSicher = 0;
    int sicherAtEnd = 0;
    // Facts whose state from the file differs from the one folded game by
    // game (a fault of the benchmark itself).
    int mismatches = 0;
};

// The child's record as the report reads it.
void ReadRecord(const std::string& database, std::vector<RecordedOutcome>& rows)
{
    rows.clear();
    CLearningRecordReader reader;
    if (reader.Open(database) != CLearningRecordReader::READ_OK ||
        reader.ReadOutcomes(rows, NAME) == CLearningRecordReader::READ_FAILED)
        std::fprintf(stderr, "%s\n", reader.error.c_str());
}

// What the report makes of the child's record, game by game as the game
// stores them: every fact's memory by the model (folded as the report folds
// it, one game after the other) and the reviews the child's recall scale is
// fitted to.
struct Judged
{
    std::vector<FactMemory> facts = std::vector<FactMemory>(100);
    std::vector<RecallTest> tests;
    long long games = 0;
    int met = 0;

    void TakeGame(const GameRecord& record)
    {
        ++games;
        const int day = CalendarDay(record.started);
        for (const TaskOutcome& outcome : record.outcomes)
        {
            if (outcome.op != 'x' || outcome.lhs < 1 || outcome.lhs > 10 || outcome.rhs < 1 || outcome.rhs > 10)
                continue;
            FactMemory& fact = facts[(outcome.lhs - 1) * 10 + outcome.rhs - 1];
            met += fact.seen ? 0 : 1;
            fact.Add(outcome, day, games, record.practice, &tests);
        }
    }
};

// One look at the child at now: the facts shown "sicher", which of them the
// child truly knows, and how many facts have come so far.
struct Look
{
    std::vector<bool> sicher;
    std::vector<bool> known;
    int sicherCount = 0;
    int both = 0;
    int met = 0;
};

Look LookAt(const Judged& judged, const CLearnerModel& memory, const CSimulatedChild& child, double now)
{
    Look look;
    look.met = judged.met;
    look.sicher.assign(100, false);
    look.known.assign(100, false);
    const RecallScale scale = FitRecallScale(judged.tests);
    const int today = CalendarDay(static_cast<long long>(now));
    for (int i = 0; i < 100; ++i)
    {
        look.known[i] = memory.Recall(i / 10 + 1, i % 10 + 1, now, child.Apples()) >= TRULY_KNOWN;
        look.sicher[i] = judged.facts[i].State(today, scale) == FACT_MASTERED;
        look.sicherCount += look.sicher[i] ? 1 : 0;
        look.both += look.sicher[i] && look.known[i] ? 1 : 0;
    }
    return look;
}

// The child's record, game by game, for the looks.
Judged* judged = nullptr;

// One frame of the game's rules, with the child's thoughts before it; a
// game the frame stored goes into the child's record.
void Step(CGame& game, CSimulatedChild& child)
{
    child.Think(calendarNow);
    ticks += FRAME_MS;
    calendarNow += static_cast<double>(FRAME_MS) / 1000.0;
    const bool recording = game.recording;
    game.StepRules();
    if (recording && !game.recording && judged != nullptr &&
        !(game.record.outcomes.empty() && game.record.wrongAnswers == 0))
        judged->TakeGame(game.record);
}

// A morning's or evening's look counts for the worst share once it has
// enough "sicher" facts.
void Judge(Run& run, const Look& look)
{
    run.mostSicher = std::max(run.mostSicher, look.sicherCount);
    if (look.sicherCount < JUDGED_SICHER)
        return;
    run.judged = true;
    run.worstShare = std::min(run.worstShare, static_cast<double>(look.both) / look.sicherCount);
}

// One five-minute session; the minutes of play it took.
double Session(CGame& game, CSimulatedChild& child)
{
    scenes::PushText(NAME);
    Step(game, child);
    Key(SDL_SCANCODE_F5);
    Step(game, child);
    double played = 0.0;
    double over = -1.0;
    for (double t = 0.0; t < SESSION_SECONDS; t += static_cast<double>(FRAME_MS) / 1000.0)
    {
        const double before = game.playTime;
        Step(game, child);
        if (game.state == STATE_PLAYING)
            played += std::max(0.0, game.playTime - before);
        if (game.state == STATE_GAME_OVER)
        {
            if (over < 0.0)
                over = t;
            else if (t - over >= GAME_OVER_PAUSE)
            {
                Key(SDL_SCANCODE_RETURN);
                over = -1.0;
            }
        }
    }
    // Time is up: F2 ends a game still going (and stores it).
    Key(SDL_SCANCODE_F2);
    Step(game, child);
    return played / 60.0;
}

void CountApples(const std::vector<RecordedOutcome>& rows, long& apples, long& struck)
{
    apples = 0;
    struck = 0;
    for (const RecordedOutcome& row : rows)
    {
        ++apples;
        struck += row.task.kind == OUTCOME_ANSWERED ? 1 : 0;
    }
}

Run RunChild(CLearnerModel::Model model, CSimulatedChild::Reader reader, bool practice, std::uint64_t seed,
             int maxDays, const std::string& database)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        unlink((database + suffix).c_str());
    const double start = FirstAfternoon();
    calendarNow = start;
    // Every child starts on a fresh frame clock: no child's frames depend on
    // how many children played before it.
    ticks = 1000;
    CTimer::DestroyInstance();
    std::srand(static_cast<unsigned>(seed));

    CGame game;
    game.practiceMode = practice;
    game.Load();
    // The game reads the child's history when a game starts, giving up after
    // a quarter of a second. On a busy machine the simulation must not lose
    // a history to that; its time is measured on its own below.
    CDBConnection::GetInstance()->readDeadlineMs = HISTORY_DEADLINE_MS;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    CLearnerModel memory(model, seed * 7919 + 17, start);
    CSimulatedChild child(game, memory, reader, TimingOf(model));
    Judged record;
    judged = &record;
    Run run;
    Look goal;
    int day = 0;
    for (; day <= maxDays; ++day)
    {
        // The morning look, before the day's session.
        const Look morning = LookAt(record, memory, child, start + day * DAY - 8 * 3600.0);
        Judge(run, morning);
        run.sicherAtEnd = morning.sicherCount;
        if (run.allMetAfter < 0 && morning.met >= 100)
            run.allMetAfter = day;
        if (morning.both >= GOAL_FACTS && model != CLearnerModel::MODEL_GUESSER)
        {
            run.goalDay = day;
            goal = morning;
            break;
        }
        if (day == maxDays)
            break;
        calendarNow = start + day * DAY;
        run.minutes += Session(game, child);
        // The evening look, two hours after play.
        Judge(run, LookAt(record, memory, child, start + day * DAY + 2 * 3600.0));
    }
    std::vector<RecordedOutcome> rows;
    ReadRecord(database, rows);
    CountApples(rows, run.apples, run.struck);
    // The record as the report reads it from the file gives the same states
    // as the games folded here.
    {
        const long long now = static_cast<long long>(start + day * DAY - 8 * 3600.0);
        std::vector<std::vector<TaskOutcome>> facts(100);
        std::vector<FactGames> games(100);
        for (const RecordedOutcome& row : rows)
        {
            if (row.task.op != 'x' || row.task.lhs > 10 || row.task.rhs > 10)
                continue;
            const int i = (row.task.lhs - 1) * 10 + row.task.rhs - 1;
            facts[i].push_back(row.task);
            games[i].Add(row.gameStarted, row.game, row.practice);
        }
        std::vector<RecallTest> tests;
        for (int i = 0; i < 100; ++i)
            FactMemoryOf(facts[i], games[i], now, &tests);
        const RecallScale scale = FitRecallScale(tests);
        const RecallScale folded = FitRecallScale(record.tests);
        for (int i = 0; i < 100; ++i)
            if (ComputeFactState(facts[i], games[i], now, scale) !=
                record.facts[i].State(CalendarDay(now), folded))
                run.mismatches++;
    }

    // A week away: of the goal's facts, those still truly known.
    if (run.goalDay >= 0)
    {
        const Look after = LookAt(record, memory, child, start + (day + WEEK_AWAY) * DAY - 8 * 3600.0);
        Judge(run, after);
        for (int i = 0; i < 100; ++i)
        {
            if (!(goal.sicher[i] && goal.known[i]))
                continue;
            ++run.goalFacts;
            run.kept += after.known[i] ? 1 : 0;

        }
    }
    judged = nullptr;
    game.Unload();
    return run;
}

// One child in a process of its own: whatever a game leaves behind in the
// process (the libraries' state, the score file's connection) cannot reach
// the next child, so every line's figures are the same whichever lines ran
// before it. The run comes back through a pipe.
Run RunChildAlone(CLearnerModel::Model model, CSimulatedChild::Reader reader, bool practice, std::uint64_t seed,
                  int maxDays, const std::string& database)
{
    int ends[2];
    if (pipe(ends) != 0)
    {
        std::perror("pipe");
        std::exit(1);
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
    {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0)
    {
        close(ends[0]);
        const Run run = RunChild(model, reader, practice, seed, maxDays, database);
        const char* bytes = reinterpret_cast<const char*>(&run);
        std::size_t written = 0;
        while (written < sizeof(run))
        {
            const ssize_t n = write(ends[1], bytes + written, sizeof(run) - written);
            if (n <= 0)
                _exit(1);
            written += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(ends[1]);
    Run run;
    char* bytes = reinterpret_cast<char*>(&run);
    std::size_t got = 0;
    while (got < sizeof(run))
    {
        const ssize_t n = read(ends[0], bytes + got, sizeof(run) - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof(run) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "a simulated child's process failed\n");
        std::exit(1);
    }
    return run;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Practice mode on a school machine: the child's class history comes through
// the class service's tables in the score file, here flooded with a
// million rows under the child's name. The game's worker reads the
// history's bound and builds the fact book; a frame only hands it over.
// Prints how long the worker took from the request to the book, and the
// longest hand-over a frame made meanwhile.
int ClassHistoryCost(const std::string& folder)
{
    // The class service's answer at its bound: a history of 40,000 apples
    // of one child, served over a socket of the bench's own.
    const std::string socketPath = folder + "/klassendienst.sock";
    std::vector<RecordedOutcome> rows;
    for (std::size_t i = 0; i < classmessage::MAX_HISTORY_APPLES; ++i)
    {
        RecordedOutcome row;
        row.name = "Flut";
        row.gameStarted = 1796515200 + static_cast<long long>(i / 100);
        row.game = static_cast<long long>(i / 100);
        row.task.lhs = 1 + static_cast<int>(i % 10);
        row.task.rhs = 1 + static_cast<int>(i / 10 % 10);
        row.task.result = row.task.lhs * row.task.rhs;
        row.task.seconds = 4.5f;
        rows.push_back(row);
    }
    const std::string answer = classmessage::HistoryAnswer(true, rows);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    if (listening < 0 || bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listening, 8) != 0)
    {
        std::fprintf(stderr, "class history: no socket %s\n", socketPath.c_str());
        return 1;
    }
    std::atomic<bool> done{false};
    std::thread service([&] {
        while (!done)
        {
            pollfd one{listening, POLLIN, 0};
            if (poll(&one, 1, 50) <= 0)
                continue;
            const int peer = accept(listening, nullptr, nullptr);
            if (peer < 0)
                continue;
            std::string request;
            std::string why;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            if (classmessage::ReceiveFrame(peer, request, deadline, why))
                classmessage::SendFrame(peer, classmessage::Verb(request) == "VERLAUF" ? answer
                                                                                       : classmessage::BestAnswer(false, {}),
                                        deadline, why);
            close(peer);
        }
    });
    CClassRecord::Timing timing;
    timing.pollMs = 50;
    CClassRecord record(socketPath, timing, folder + "/ausgang");
    record.Start();
    record.RequestHistory("Flut");
    const double asked = NowMs();
    double longestPoll = 0.0;
    CFactBook* book = new CFactBook();
    while (record.History() == CClassRecord::HISTORY_PENDING && NowMs() - asked < 60000.0)
    {
        const double start = NowMs();
        record.Poll();
        longestPoll = std::max(longestPoll, NowMs() - start);
        usleep(1000);
    }
    const double arrived = NowMs() - asked;
    const double start = NowMs();
    const bool taken = record.TakeHistoryBook(book);
    const double handOver = NowMs() - start;
    std::printf("class history from the service's socket (%zu apples of the child, its bound): %.0f ms on the"
                " worker, longest frame hand-over %.3f ms, taking the book %.3f ms%s\n",
                classmessage::MAX_HISTORY_APPLES, arrived, longestPoll, handOver, taken ? "" : " (no book)");
    record.Stop();
    done = true;
    service.join();
    close(listening);
    unlink(socketPath.c_str());
    delete book;
    return taken ? 0 : 1;
}

double Percent(long part, long whole)
{
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// The figures of one model, reader and mode over its children.
struct Figures
{
    double minutes = 0.0; // median; unreached counts as more than the most
    int reached = 0;
    int children = 0;
    double kept = 0.0;     // % of the goal's facts still known after the week
    int goalFacts = 0;
    bool judged = false;
    double worstShare = 100.0; // %, the worst of every child
    double struck = 0.0;
    int slowestAllMet = -1; // the most sessions a child needed to meet every fact (-1: some never)
    int mostSicher = 0;
    int sicherAtEnd = 0; // the most of any child after its last session
    int mismatches = 0;
};

Figures Summarise(const std::vector<Run>& runs, int maxDays)
{
    Figures figures;
    std::vector<double> minutes;
    long goalFacts = 0;
    long kept = 0;
    long apples = 0;
    long struck = 0;
    bool allMet = true;
    for (const Run& run : runs)
    {
        minutes.push_back(run.goalDay >= 0 ? run.minutes : (maxDays + 1) * SESSION_SECONDS / 60.0);
        figures.reached += run.goalDay >= 0 ? 1 : 0;
        goalFacts += run.goalFacts;
        kept += run.kept;
        apples += run.apples;
        struck += run.struck;
        if (run.judged)
        {
            figures.judged = true;
            figures.worstShare = std::min(figures.worstShare, 100.0 * run.worstShare);
        }
        if (run.allMetAfter < 0)
            allMet = false;
        else
            figures.slowestAllMet = std::max(figures.slowestAllMet, run.allMetAfter);
        figures.mostSicher = std::max(figures.mostSicher, run.mostSicher);
        figures.sicherAtEnd = std::max(figures.sicherAtEnd, run.sicherAtEnd);
        figures.mismatches += run.mismatches;
    }
    if (!allMet)
        figures.slowestAllMet = -1;
    figures.children = static_cast<int>(runs.size());
    figures.minutes = Median(minutes);
    figures.goalFacts = static_cast<int>(goalFacts);
    figures.kept = Percent(kept, goalFacts);
    figures.struck = Percent(struck, apples);
    return figures;
}

// The median minutes as printed: "55", "55*" when not every child reached
// the goal, ">750" when half did not.
std::string MinutesText(const Figures& figures, int maxDays)
{
    char text[32];
    const double most = maxDays * SESSION_SECONDS / 60.0;
    if (figures.minutes > most)
        std::snprintf(text, sizeof(text), ">%.0f", most);
    else
        std::snprintf(text, sizeof(text), figures.reached == figures.children ? "%.0f" : "%.0f*", figures.minutes);
    return text;
}

// What practice mode costs the game: the busiest child's history of a
// school year read and judged, and the choice of a task.
bool TimeHistoryLoad(bool quick)
{
    char folderTemplate[] = "/tmp/ombrelux-practice-bench-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr)
    {
        std::perror("mkdtemp");
        return false;
    }
    const std::string folder = folderTemplate;
    const std::string path = folder + "/scores.db";
    CSampleRecord sample;
    std::string error;
    bool ok = sample.Write(path, error);
    if (!ok)
        std::fprintf(stderr, "%s\n", error.c_str());
    std::vector<RecordedOutcome> all;
    if (ok)
    {
        CLearningRecordReader reader;
        ok = reader.Open(path) == CLearningRecordReader::READ_OK &&
             reader.ReadOutcomes(all) == CLearningRecordReader::READ_OK;
        if (!ok)
            std::fprintf(stderr, "%s\n", reader.error.c_str());
    }
    if (ok)
    {
        CDBConnection connection;
        connection.Open(path.c_str());
        std::map<std::string, int> perChild;
        std::string busiest;
        for (const RecordedOutcome& row : all)
            if (++perChild[row.name] > perChild[busiest])
                busiest = row.name;

        CFactBook book;
        std::vector<double> loads;
        std::vector<RecordedOutcome> history;
        for (int run = 0; run < (quick ? 3 : 9); ++run)
        {
            const double begin = NowMs();
            connection.ReadHistory(busiest, history);
            book.Clear();
            book.AddHistory(history);
            loads.push_back(NowMs() - begin);
        }
        std::printf("history of the busiest child (%s, %zu of %zu outcomes): %.1f ms to read and judge"
                    " (goal: under 30 ms)\n",
                    busiest.c_str(), history.size(), all.size(), Median(loads));

        CPracticeRandom random(5);
        CPracticeRound round;
        round.Begin();
        for (int range : {10, 20, 99})
        {
            for (bool multiply : {true, false})
            {
                const int draws = 2000;
                const double begin = NowMs();
                int sink = 0;
                PracticeTask task;
                for (int i = 0; i < draws; ++i)
                    sink += ChoosePracticeTask(book, round, range, multiply, random, task) ? task.result : 0;
                const double perDraw = (NowMs() - begin) * 1000.0 / draws;
                std::printf("choosing a task, range %2d, %s: %6.1f us%s\n", range,
                            multiply ? "multiplication" : "division      ", perDraw, sink == 0 ? " (none)" : "");
            }
        }
    }
    unlink(path.c_str());
    if (ok)
        ok = ClassHistoryCost(folder) == 0;
    rmdir(folder.c_str());
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    bool quick = false;
    std::string folder;
    // A trial of the simulation alone: --model N (0 to 5, repeatable) and
    // --children N; the goals are checked as always.
    std::set<int> models;
    int children = 10;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc)
            models.insert(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--children") == 0 && i + 1 < argc)
            children = std::max(1, std::atoi(argv[++i]));
        else if (argv[i][0] != '-' && folder.empty())
            folder = argv[i];
        else
        {
            std::fprintf(stderr, "usage: %s [--quick] [--model N]... [--children N] [GAME_FOLDER]\n", argv[0]);
            return 2;
        }
    }
    // The simulation is seeded and gives the same figures on every machine;
    // --quick only times the history fewer times.
    const int maxDays = 100;

    scenes::UseDummyDrivers();
    if (!scenes::EnterGameFolder(folder))
        return 1;
    // The children's games are thousands of small transactions: in memory,
    // where the system has a folder for that, unless TMPDIR says otherwise.
    struct stat shm;
    if (std::getenv("TMPDIR") == nullptr && stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
        access("/dev/shm", W_OK) == 0)
        setenv("TMPDIR", "/dev/shm", 1);
    scenes::TempDataFolder data;
    if (!data.ok())
        return 1;
    const std::string database = data.path + "/Kvimbo/score/scores.db";
    CTimer::SetTickSource(&SimulatedTicks);
    CTimer::DestroyInstance();
    SetCalendarSource(&SimulatedCalendar);
    if (!CFramework::GetInstance()->Init())
    {
        CFramework::GetInstance()->Shutdown();
        return 1;
    }

    const double started = NowMs();
    std::printf("Practice mode against the normal game: simulated children play the real game,\n"
                "one 5-minute session a day, until %d of the 100 facts of the tables 1-10 are\n"
                "truly known (recall >= %.1f) and shown \"sicher\" (judged each morning before play),\n"
                "then a week away (%d children per line, medians of minutes, at most %d days)\n\n",
                GOAL_FACTS, TRULY_KNOWN, children, maxDays);
    std::printf("%-11s %-7s %-9s %8s %8s %9s %9s %7s\n", "model", "reader", "mode", "minutes", "reached",
                "kept a", "sicher", "struck");
    std::printf("%-11s %-7s %-9s %8s %8s %9s %9s %7s\n", "", "", "", "", "", "week %", "known %", "%");
    int status = 0;
    auto fail = [&status](const std::string& what) {
        std::fprintf(stderr, "goal missed: %s\n", what.c_str());
        status = 1;
    };
    // The goals a memory model with published parameters cannot promise for
    // every learner model here (doc/benchmarks.md says why): reported under
    // the table, the run goes on.
    std::vector<std::string> unmet;
    auto miss = [&unmet](const std::string& what) { unmet.push_back(what); };
    char text[256];
    Figures moonshot;
    for (int m = 0; m < CLearnerModel::MODEL_COUNT; ++m)
    {
        if (!models.empty() && models.count(m) == 0)
            continue;
        const auto model = static_cast<CLearnerModel::Model>(m);
        const bool slow = model == CLearnerModel::MODEL_SLOW_CORRECT;
        const bool guesser = model == CLearnerModel::MODEL_GUESSER;
        const int days = guesser ? GUESS_SESSIONS : maxDays;
        const char* name = CLearnerModel::Name(model);
        // Both readers' children of each mode, for the model's minutes.
        std::vector<Run> modelRuns[2];
        for (CSimulatedChild::Reader reader : {CSimulatedChild::READER_OLDEST, CSimulatedChild::READER_NEWEST})
        {
            for (bool practice : {true, false})
            {
                std::vector<Run> runs;
                for (int seed = 1; seed <= children; ++seed)
                    runs.push_back(RunChildAlone(model, reader, practice, static_cast<std::uint64_t>(seed), days, database));
                modelRuns[practice ? 0 : 1].insert(modelRuns[practice ? 0 : 1].end(), runs.begin(), runs.end());
                const Figures figures = Summarise(runs, days);
                const char* mode = practice ? "practice" : "normal";
                const char* readerName = CSimulatedChild::Name(reader);
                std::string worst = figures.judged ? "" : "-";
                if (figures.judged)
                {
                    std::snprintf(text, sizeof(text), "%.1f", figures.worstShare);
                    worst = text;
                }
                std::string kept = figures.goalFacts > 0 ? "" : "-";
                if (figures.goalFacts > 0)
                {
                    std::snprintf(text, sizeof(text), "%.1f", figures.kept);
                    kept = text;
                }
                std::printf("%-11s %-7s %-9s %8s %5d/%-2d %9s %9s %7.1f", name, readerName, mode,
                            guesser ? "-" : MinutesText(figures, days).c_str(), figures.reached, children,
                            kept.c_str(), worst.c_str(), figures.struck);
                if (slow)
                    std::printf("  every fact met after %d sessions", figures.slowestAllMet);
                if (guesser)
                    std::printf("  \"sicher\" after %d sessions: %d", days, figures.sicherAtEnd);
                std::printf("\n");
                std::fflush(stdout);

                std::snprintf(text, sizeof(text), "%s, %s, %s", name, readerName, mode);
                const std::string line = text;
                if (figures.judged && figures.worstShare < 95.0)
                {
                    std::snprintf(text, sizeof(text), "%.1f", figures.worstShare);
                    miss(line + ": on one morning or evening only " + text + " % of \"sicher\" facts truly known"
                                " (goal: 95 %)");
                }
                if (!guesser && figures.goalFacts > 0 && figures.kept < 90.0)
                {
                    std::snprintf(text, sizeof(text), "%.1f", figures.kept);
                    miss(line + ": " + text + " % of the goal's facts still known after a week away (goal: 90 %)");
                }
                if (practice && !guesser && (figures.struck < 75.0 || figures.struck > 90.0))
                {
                    std::snprintf(text, sizeof(text), "%.1f", figures.struck);
                    miss(line + ": the child strikes " + text + " % in practice mode (goal: 75 to 90 %)");
                }
                if (practice && slow && (figures.slowestAllMet < 0 || figures.slowestAllMet > SLOW_SESSIONS))
                    fail(line + ": not every fact met within " + std::to_string(SLOW_SESSIONS) + " sessions");
                if (figures.mismatches > 0)
                    fail(line + ": the file's record gives other states than the games themselves (" +
                         std::to_string(figures.mismatches) + " facts)");
                if (guesser && figures.sicherAtEnd > 0)
                    fail(line + ": " + std::to_string(figures.sicherAtEnd) + " facts \"sicher\" after " +
                         std::to_string(days) + " sessions (goal: none)");
            }
        }
        if (guesser)
            continue;
        const Figures practice = Summarise(modelRuns[0], days);
        const Figures normal = Summarise(modelRuns[1], days);
        std::printf("%-11s both    practice %8s minutes against %s in the normal game: %.2f\n", name,
                    MinutesText(practice, days).c_str(), MinutesText(normal, days).c_str(),
                    practice.minutes / normal.minutes);
        if (model == CLearnerModel::MODEL_FORGETTING)
            moonshot = practice;
        if (!slow && practice.minutes * 2.0 > normal.minutes)
        {
            std::snprintf(text, sizeof(text), "%s: practice mode needs %.0f minutes, the normal game %.0f (goal: half)",
                          name, practice.minutes, normal.minutes);
            miss(text);
        }
    }
    std::printf("(minutes: median of the play until the first morning the goal held, * when not every\n"
                " child reached it, > when half did not, and for each model over both readers; kept a week:\n"
                " of the facts truly known and \"sicher\" on that morning, the share still truly known a\n"
                " week later; sicher known: the worst share of \"sicher\" facts truly known on any morning\n"
                " or evening with at least %d of them; struck: of every apple until the goal)\n",
                JUDGED_SICHER);
    if (!unmet.empty())
    {
        std::printf("goals not met (reported; they do not fail the run):\n");
        for (const std::string& what : unmet)
            std::printf("  %s\n", what.c_str());
    }
    std::printf("moonshot, the power-law child in practice mode: %.0f minutes (goal: at most %.0f), %.1f %% kept a "
                "week later (goal: 90 %%): %s\n",
                moonshot.minutes, MOONSHOT_MINUTES, moonshot.kept,
                moonshot.minutes <= MOONSHOT_MINUTES && moonshot.kept >= 90.0 ? "reached" : "not reached");
    std::printf("simulation: %.0f s\n\n", (NowMs() - started) / 1000.0);

    CFramework::GetInstance()->Shutdown();
    CFramework::DestroyInstance();
    CTimer::DestroyInstance();
    CTimer::SetTickSource(nullptr);
    SetCalendarSource(nullptr);

    if (models.empty() && !TimeHistoryLoad(quick))
        status = 1;
    return status;
}
