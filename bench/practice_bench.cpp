// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux_practice_bench: does practice mode teach the tables faster, and
// does "sicher" mean what it says?
//
//   ombrelux_practice_bench [--quick] [GAME_FOLDER]
//
// (--quick: the timings below with fewer runs; the simulation is the same.)
//
// Simulated children (bench/CLearnerModel, four learner models, and
// bench/CSimulatedChild, two ways of reading the screen) play the real game
// object headless: its rules step frame by frame through the tick seam
// without drawing, the calendar seam gives the days, and the child's keys go
// in as SDL key events. Each child plays one five-minute session a day
// (games to their end, Return for the next, F2 when the time is up), with
// the night in between, in practice mode and in the normal game, until 90
// of the 100 facts of the tables 1 to 10 are both truly known (the model's
// chance of recall at least 0.9) and shown "sicher" by the report's rules,
// both judged each morning before play. Then it stays away a week and plays
// once more. Per model, reader and mode it prints the days and minutes to
// that goal, the share of "sicher" facts truly known, the share of apples
// struck, and the share of due facts met in the first game after the week.
// Exit status 1 when practice mode needs more than half the days of the
// normal game in any model (the median over both readers' children), when
// fewer than 95 % of "sicher" facts are truly known, or when the child
// strikes fewer than 75 % or more than 90 % of the apples in practice mode,
// for any model and reader.
//
// Then it times what practice mode costs the game: reading and judging the
// history of the busiest child of the report benchmark's school year,
// choosing one task, and a class history of a million rows handed over by
// the class service.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/CLearnerModel.h"
#include "bench/CSimulatedChild.h"
#include "classroom/CClassRecord.h"
#include "game/CGame.h"
#include "learning/CFactBook.h"
#include "learning/CPracticeRandom.h"
#include "learning/CPracticeRound.h"
#include "learning/ChoosePracticeTask.h"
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
constexpr Uint32 FRAME_MS = 50;
// After game over the child looks at its score this long, then presses Return.
constexpr double GAME_OVER_PAUSE = 2.0;
constexpr int GOAL_FACTS = 90;
constexpr double TRULY_KNOWN = 0.9;
constexpr int WEEK_AWAY = 7;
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

void Key(SDL_Scancode key)
{
    scenes::PushKey(key);
}

// One frame of the game's rules, with the child's thoughts before it.
void Step(CGame& game, CSimulatedChild& child)
{
    child.Think(calendarNow);
    ticks += FRAME_MS;
    calendarNow += FRAME_MS / 1000.0;
    game.StepRules();
}

// What one child's run gives.
struct Run
{
    int goalDay = -1; // the morning the goal held (sessions played before it), -1: never
    double minutes = 0.0;
    // On the first morning with at least GOAL_FACTS facts shown "sicher"
    // (or the last morning, when there was none): how many there were, and
    // how many of them the model truly knew.
    int sicher = 0;
    int sicherKnown = 0;
    bool sicherCounted = false;
    long apples = 0;         // apples that left the games until the goal
    long struck = 0;
    int dueAfterWeek = 0;
    int dueMetAfterWeek = 0;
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

// The states of the 100 facts by the record, as the report shows them now.
void States(const std::string& database, std::vector<FactState>& states, double now)
{
    std::vector<RecordedOutcome> rows;
    ReadRecord(database, rows);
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
    states.assign(100, FACT_UNSEEN);
    for (int i = 0; i < 100; ++i)
        states[i] = ComputeFactState(facts[i], games[i], static_cast<long long>(now));
}

// One five-minute session. firstGame, when given, gets the facts of the
// apples of the session's first game.
double Session(CGame& game, CSimulatedChild& child, std::set<int>* firstGame)
{
    scenes::PushText(NAME);
    Step(game, child);
    Key(SDL_SCANCODE_F5);
    Step(game, child);
    double played = 0.0;
    double over = -1.0;
    bool first = true;
    double lastSpawn = -1.0;
    for (double t = 0.0; t < SESSION_SECONDS; t += FRAME_MS / 1000.0)
    {
        const double before = game.playTime;
        Step(game, child);
        if (game.state == STATE_PLAYING)
            played += std::max(0.0, game.playTime - before);
        if (first && firstGame != nullptr && !game.apples.empty() && game.apples.back().spawnedAt != lastSpawn)
        {
            lastSpawn = game.apples.back().spawnedAt;
            const CApple& apple = game.apples.back();
            firstGame->insert((apple.lhs - 1) * 10 + apple.rhs - 1);
        }
        if (game.state == STATE_GAME_OVER)
        {
            first = false;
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
    return played;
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
    CSimulatedChild child(game, memory, reader, TIMING);
    Run run;
    std::vector<FactState> states;
    int day = 0;
    for (; day <= maxDays; ++day)
    {
        // The morning check, before the day's session.
        calendarNow = start + day * DAY - 8 * 3600.0;
        States(database, states, calendarNow);
        int both = 0;
        int sicher = 0;
        for (int i = 0; i < 100; ++i)
        {
            if (states[i] != FACT_MASTERED)
                continue;
            ++sicher;
            both += memory.Recall(i / 10 + 1, i % 10 + 1, calendarNow, child.Apples()) >= TRULY_KNOWN ? 1 : 0;
        }
        if (!run.sicherCounted)
        {
            run.sicher = sicher;
            run.sicherKnown = both;
            run.sicherCounted = sicher >= GOAL_FACTS;
        }
        if (both >= GOAL_FACTS)
        {
            run.goalDay = day;
            break;
        }
        if (day == maxDays)
            break;
        calendarNow = start + day * DAY;
        run.minutes += Session(game, child, nullptr) / 60.0;
    }
    std::vector<RecordedOutcome> rows;
    ReadRecord(database, rows);
    CountApples(rows, run.apples, run.struck);

    // A week away, then one more session: the due facts of that morning,
    // and which of them came in its first game.
    calendarNow = start + (day + WEEK_AWAY) * DAY;
    States(database, states, calendarNow);
    std::set<int> met;
    Session(game, child, &met);
    for (int i = 0; i < 100; ++i)
    {
        if (states[i] != FACT_DUE)
            continue;
        ++run.dueAfterWeek;
        run.dueMetAfterWeek += met.count(i) > 0 ? 1 : 0;
    }
    game.Unload();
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
    const std::string path = folder + "/class.db";
    sqlite3* db = nullptr;
    CClassCache cache(nullptr);
    bool ready = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                 sqlite3_exec(db, LEARNING_RECORD_SCHEMA, nullptr, nullptr, nullptr) == SQLITE_OK;
    cache = CClassCache(db);
    ready = ready && cache.Prepare() &&
            sqlite3_exec(db,
                         "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000)"
                         " insert into classHistory(name, gameStarted, game, practice, lhs, op, rhs, result,"
                         " numberRange, outcome, seconds) select 'Flut', 1796515200 + i / 100, i / 100, 0,"
                         " 1 + i % 10, 'x', 1 + i / 10 % 10, (1 + i % 10) * (1 + i / 10 % 10), 10,"
                         " 'answered', 4.5 from n;",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ready)
    {
        std::fprintf(stderr, "class history: %s\n", db != nullptr ? sqlite3_errmsg(db) : "no file");
        sqlite3_close(db);
        return 1;
    }
    CClassRecord::Timing timing;
    timing.pollMs = 50;
    CClassRecord record(path, timing);
    record.Start();
    record.RequestHistory("Flut");
    const double asked = NowMs();
    double longestPoll = 0.0;
    bool answered = false;
    CFactBook* book = new CFactBook();
    while (record.History() == CClassRecord::HISTORY_PENDING && NowMs() - asked < 60000.0)
    {
        const double start = NowMs();
        record.Poll();
        longestPoll = std::max(longestPoll, NowMs() - start);
        std::vector<CClassCache::Request> requests;
        if (!answered && cache.PendingRequests(1, requests) && !requests.empty())
        {
            // The service's answer, leaving the flood in place.
            const std::string sql = "insert or replace into classHistoryAnswers(name, request, ok, answered)"
                                    " values('Flut', " + std::to_string(requests[0].request) + ", 1, 0);";
            answered = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        usleep(1000);
    }
    const double arrived = NowMs() - asked;
    const double start = NowMs();
    const bool taken = record.TakeHistoryBook(book);
    const double handOver = NowMs() - start;
    std::printf("class history from the service's tables (1,000,000 rows of the child, %zu read): %.0f ms on the"
                " worker, longest frame hand-over %.3f ms, taking the book %.3f ms%s\n",
                CClassCache::MAX_HISTORY_ROWS, arrived, longestPoll, handOver, taken ? "" : " (no book)");
    record.Stop();
    delete book;
    sqlite3_close(db);
    unlink(path.c_str());
    return taken ? 0 : 1;
}

double Percent(long part, long whole)
{
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// The figures of one model, reader and mode over its children.
struct Figures
{
    double days = 0.0; // median; maxDays + 1 stands for "not reached"
    double minutes = 0.0;
    int reached = 0;
    double sicherKnown = 0.0;
    double struck = 0.0;
    double dueMet = 0.0;
    int due = 0;
    int children = 0;
};

// The median days as printed: "12.5", "12.5*" when not every child reached
// the goal, ">150" when half did not.
std::string DaysText(const Figures& figures, int maxDays)
{
    char text[32];
    if (figures.days > maxDays)
        std::snprintf(text, sizeof(text), ">%d", maxDays);
    else
        std::snprintf(text, sizeof(text), figures.reached == figures.children ? "%.1f" : "%.1f*", figures.days);
    return text;
}

Figures Summarise(const std::vector<Run>& runs, int maxDays)
{
    Figures figures;
    std::vector<double> days;
    std::vector<double> minutes;
    long sicher = 0;
    long known = 0;
    long apples = 0;
    long struck = 0;
    long due = 0;
    long dueMet = 0;
    for (const Run& run : runs)
    {
        days.push_back(run.goalDay >= 0 ? run.goalDay : maxDays + 1);
        minutes.push_back(run.minutes);
        figures.reached += run.goalDay >= 0 ? 1 : 0;
        sicher += run.sicher;
        known += run.sicherKnown;
        apples += run.apples;
        struck += run.struck;
        due += run.dueAfterWeek;
        dueMet += run.dueMetAfterWeek;
    }
    figures.children = static_cast<int>(runs.size());
    figures.days = Median(days);
    figures.minutes = Median(minutes);
    figures.sicherKnown = Percent(known, sicher);
    figures.struck = Percent(struck, apples);
    figures.dueMet = Percent(dueMet, due);
    figures.due = static_cast<int>(due);
    return figures;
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
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (argv[i][0] != '-' && folder.empty())
            folder = argv[i];
        else
        {
            std::fprintf(stderr, "usage: %s [--quick] [GAME_FOLDER]\n", argv[0]);
            return 2;
        }
    }
    // The simulation is seeded and gives the same figures on every machine;
    // --quick only times the history fewer times.
    const int children = 10;
    const int maxDays = 150;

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
                "truly known (recall >= %.1f) and shown \"sicher\" (judged each morning before play;\n"
                "%d children per line, medians of days and minutes, at most %d days)\n\n",
                GOAL_FACTS, TRULY_KNOWN, children, maxDays);
    std::printf("%-11s %-7s %-9s %6s %8s %8s %8s %8s %10s\n", "model", "reader", "mode", "days", "minutes",
                "reached", "sicher", "struck", "week away");
    std::printf("%-11s %-7s %-9s %6s %8s %8s %8s %8s %10s\n", "", "", "", "", "", "", "known %", "%",
                "due met %");
    int status = 0;
    for (int m = 0; m < CLearnerModel::MODEL_COUNT; ++m)
    {
        const auto model = static_cast<CLearnerModel::Model>(m);
        // Both readers' children of each mode, for the model's days.
        std::vector<Run> modelRuns[2];
        for (CSimulatedChild::Reader reader : {CSimulatedChild::READER_OLDEST, CSimulatedChild::READER_NEWEST})
        {
            for (bool practice : {true, false})
            {
                std::vector<Run> runs;
                for (int seed = 1; seed <= children; ++seed)
                    runs.push_back(RunChild(model, reader, practice, static_cast<std::uint64_t>(seed), maxDays,
                                            database));
                modelRuns[practice ? 0 : 1].insert(modelRuns[practice ? 0 : 1].end(), runs.begin(), runs.end());
                const Figures figures = Summarise(runs, maxDays);
                std::printf("%-11s %-7s %-9s %6s %8.0f %5d/%-2d %8.1f %8.1f %6.0f (%d)\n",
                            CLearnerModel::Name(model), CSimulatedChild::Name(reader),
                            practice ? "practice" : "normal", DaysText(figures, maxDays).c_str(), figures.minutes,
                            figures.reached, children, figures.sicherKnown, figures.struck, figures.dueMet,
                            figures.due);
                std::fflush(stdout);
                if (figures.sicherKnown < 95.0)
                {
                    std::fprintf(stderr, "%s, %s, %s: only %.1f %% of \"sicher\" facts truly known (goal: 95 %%)\n",
                                 CLearnerModel::Name(model), CSimulatedChild::Name(reader),
                                 practice ? "practice" : "normal", figures.sicherKnown);
                    status = 1;
                }
                if (practice && (figures.struck < 75.0 || figures.struck > 90.0))
                {
                    std::fprintf(stderr, "%s, %s: the child strikes %.1f %% in practice mode (goal: 75 to 90 %%)\n",
                                 CLearnerModel::Name(model), CSimulatedChild::Name(reader), figures.struck);
                    status = 1;
                }
            }
        }
        const Figures practice = Summarise(modelRuns[0], maxDays);
        const Figures normal = Summarise(modelRuns[1], maxDays);
        std::printf("%-11s both    practice %6s days against %s in the normal game: %.2f\n", CLearnerModel::Name(model),
                    DaysText(practice, maxDays).c_str(), DaysText(normal, maxDays).c_str(),
                    practice.days / normal.days);
        if (practice.days * 2.0 > normal.days)
        {
            std::fprintf(stderr, "%s: practice mode needs %.1f days, the normal game %.1f (goal: half)\n",
                         CLearnerModel::Name(model), practice.days, normal.days);
            status = 1;
        }
    }
    std::printf("(days: median of the sessions played before the goal held, * when not every child\n"
                " reached it, >%d when half did not, and for each model over both readers; sicher known:\n"
                " of the facts shown \"sicher\" on the\n"
                " first morning with %d of them, the share truly known; struck: of every apple until the goal;\n"
                " week away: of the facts due after a week without play, the share that came in\n"
                " the first game after it, with their count)\n",
                maxDays, GOAL_FACTS);
    std::printf("simulation: %.0f s\n\n", (NowMs() - started) / 1000.0);

    CFramework::GetInstance()->Shutdown();
    CFramework::DestroyInstance();
    CTimer::DestroyInstance();
    CTimer::SetTickSource(nullptr);
    SetCalendarSource(nullptr);

    if (!TimeHistoryLoad(quick))
        status = 1;
    return status;
}
