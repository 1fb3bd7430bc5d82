// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux_practice_bench: does the practice mode teach the tables faster?
//
//   ombrelux_practice_bench [--quick]
//
// A simulated child (the learner model below, also written down in the
// README) plays seeded games in practice mode and in the normal random
// mode, one apple after the other, until 90 % of the 100 facts of the
// tables 1 to 10 are mastered by the report's rules. It prints how many
// apples that took in each mode. Then it times what practice mode costs the
// game: reading and judging the history of the busiest child of a made-up
// school year (the report benchmark's 50,000-outcome file) and choosing one
// task. Exit status 1 when practice mode needs more than half the apples.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "classroom/CClassRecord.h"
#include "learning/CFactBook.h"
#include "learning/CPracticeRandom.h"
#include "learning/CPracticeRound.h"
#include "learning/ChoosePracticeTask.h"
#include "scores/CClassCache.h"
#include "scores/CDBConnection.h"
#include "scores/CLearningRecordReader.h"
#include "scores/CSampleRecord.h"
#include "scores/LearningRecordSchema.h"

namespace
{

// The learner model. Each fact has a chance p of a quick correct answer.
// It starts at START_CHANCE. Every apple that carries the fact makes p grow
// by GROWTH of what is still missing to 1, whatever the answer was. Between
// two meetings p fades: by the factor (1 - FADE / (1 + meetings)) for every
// apple in between, so a fact met often fades slowly. An apple the child
// does not answer quickly is answered slowly (after 15 s) or missed, one
// as likely as the other.
constexpr double START_CHANCE = 0.05;
constexpr double GROWTH = 0.2;
constexpr double FADE = 0.005;
constexpr float QUICK_ANSWER = 4.0f;
constexpr float SLOW_ANSWER = 15.0f;
// Apples on their way at once: an apple's outcome is known only when this
// many newer apples have come (about what the screen holds at the start).
constexpr int APPLES_IN_FLIGHT = 5;
// A game is this many apples; practice mode starts each game afresh from
// the book (its misses of the last game are in the states).
constexpr int APPLES_PER_GAME = 60;
constexpr int GIVE_UP = 200000;

struct Fact
{
    double chance = START_CHANCE;
    int meetings = 0;
    int lastMet = 0;
};

class Learner
{
public:
    explicit Learner(std::uint64_t seed) : random(seed), facts(101) {}

    // The child meets the fact on apple number apple; returns the outcome.
    TaskOutcome Meet(const PracticeTask& task, int apple)
    {
        Fact& fact = facts[(task.op == 'x' ? task.lhs : task.rhs) * 10 + (task.op == 'x' ? task.rhs : task.result) - 10];
        if (fact.meetings > 0)
            fact.chance *= std::pow(1.0 - FADE / (1.0 + fact.meetings), apple - fact.lastMet);
        TaskOutcome outcome;
        outcome.lhs = task.lhs;
        outcome.op = task.op;
        outcome.rhs = task.rhs;
        outcome.result = task.result;
        const double u = static_cast<double>(random.Below(1000000)) / 1000000.0;
        if (u < fact.chance)
        {
            outcome.kind = OUTCOME_ANSWERED;
            outcome.seconds = QUICK_ANSWER;
        }
        else if (u < fact.chance + (1.0 - fact.chance) / 2.0)
        {
            outcome.kind = OUTCOME_ANSWERED;
            outcome.seconds = SLOW_ANSWER;
        }
        else
        {
            outcome.kind = OUTCOME_HORSE;
        }
        fact.chance += GROWTH * (1.0 - fact.chance);
        ++fact.meetings;
        fact.lastMet = apple;
        return outcome;
    }

private:
    CPracticeRandom random;
    std::vector<Fact> facts;
};

int MasteredInTables(const CFactBook& book)
{
    int mastered = 0;
    for (int a = 1; a <= 10; ++a)
        for (int b = 1; b <= 10; ++b)
            if (book.State(false, a, b) == FACT_MASTERED)
                ++mastered;
    return mastered;
}

// Apples until 90 of the 100 facts are mastered (GIVE_UP when never).
int ApplesToMastery(bool practice, std::uint64_t seed, CFactBook& book)
{
    Learner child(seed * 7919 + 1);
    CPracticeRandom random(seed);
    CPracticeRound round;
    book.Clear();
    std::deque<TaskOutcome> inFlight;
    for (int apple = 1; apple <= GIVE_UP; ++apple)
    {
        if ((apple - 1) % APPLES_PER_GAME == 0)
        {
            // The apples of the last game that were still falling are not
            // outcomes at all.
            inFlight.clear();
            round.Begin();
        }
        PracticeTask task;
        if (practice)
        {
            task = ChoosePracticeTask(book, round, 10, true, random);
            round.Drawn(task);
        }
        else
        {
            task.lhs = static_cast<int>(random.Below(10)) + 1;
            task.rhs = static_cast<int>(random.Below(10)) + 1;
            task.result = task.lhs * task.rhs;
        }
        inFlight.push_back(child.Meet(task, apple));
        if (static_cast<int>(inFlight.size()) > APPLES_IN_FLIGHT)
        {
            const TaskOutcome outcome = inFlight.front();
            inFlight.pop_front();
            book.Add(outcome);
            round.Left(outcome);
            if (MasteredInTables(book) >= 90)
                return apple;
        }
    }
    return GIVE_UP;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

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

int main(int argc, char* argv[])
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int children = quick ? 20 : 100;

    CFactBook book;
    std::vector<double> practiceApples;
    std::vector<double> randomApples;
    for (int seed = 1; seed <= children; ++seed)
    {
        practiceApples.push_back(ApplesToMastery(true, static_cast<std::uint64_t>(seed), book));
        randomApples.push_back(ApplesToMastery(false, static_cast<std::uint64_t>(seed), book));
    }
    const double practiceMedian = Median(practiceApples);
    const double randomMedian = Median(randomApples);
    std::printf("Practice mode: apples until 90 of the 100 facts of the tables 1-10 are mastered\n");
    std::printf("%d simulated children, each in both modes\n\n", children);
    std::printf("mode                  median    fastest    slowest\n");
    std::printf("practice (--ueben)  %8.0f   %8.0f   %8.0f\n", practiceMedian,
                *std::min_element(practiceApples.begin(), practiceApples.end()),
                *std::max_element(practiceApples.begin(), practiceApples.end()));
    std::printf("random (normal game) %7.0f   %8.0f   %8.0f\n", randomMedian,
                *std::min_element(randomApples.begin(), randomApples.end()),
                *std::max_element(randomApples.begin(), randomApples.end()));
    std::printf("practice/random     %8.2f\n\n", practiceMedian / randomMedian);

    // What it costs the game: the busiest child's history of a school year.
    char folderTemplate[] = "/tmp/ombrelux-practice-bench-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr)
    {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    const std::string path = folder + "/scores.db";
    CSampleRecord sample;
    std::string error;
    int status = 0;
    if (!sample.Write(path, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        status = 1;
    }
    else
    {
        std::vector<RecordedOutcome> all;
        {
            CLearningRecordReader reader;
            if (reader.Open(path) != CLearningRecordReader::READ_OK ||
                reader.ReadOutcomes(all) != CLearningRecordReader::READ_OK)
            {
                std::fprintf(stderr, "%s\n", reader.error.c_str());
                status = 1;
            }
        }
        CDBConnection connection;
        connection.Open(path.c_str());
        std::map<std::string, int> perChild;
        std::string busiest;
        for (const RecordedOutcome& row : all)
            if (++perChild[row.name] > perChild[busiest])
                busiest = row.name;

        std::vector<double> loads;
        std::vector<RecordedOutcome> history;
        for (int run = 0; run < (quick ? 3 : 9); ++run)
        {
            const double start = NowMs();
            connection.ReadHistory(busiest, history);
            book.Clear();
            book.AddHistory(history);
            loads.push_back(NowMs() - start);
        }

        CPracticeRandom random(5);
        CPracticeRound round;
        round.Begin();
        std::printf("history of the busiest child (%s, %zu of %zu outcomes): %.1f ms to read and judge\n",
                    busiest.c_str(), history.size(), all.size(), Median(loads));
        for (int range : {10, 20, 99})
        {
            for (bool multiply : {true, false})
            {
                const int draws = 2000;
                const double start = NowMs();
                int sink = 0;
                for (int i = 0; i < draws; ++i)
                    sink += ChoosePracticeTask(book, round, range, multiply, random).result;
                const double perDraw = (NowMs() - start) * 1000.0 / draws;
                std::printf("choosing a task, range %2d, %s: %6.1f us%s\n", range,
                            multiply ? "multiplication" : "division      ", perDraw, sink == 0 ? " (none)" : "");
            }
        }
    }
    unlink(path.c_str());
    if (status == 0)
        status = ClassHistoryCost(folder);
    rmdir(folder.c_str());

    if (practiceMedian * 2.0 > randomMedian)
    {
        std::fprintf(stderr, "practice mode needs more than half the apples of random mode\n");
        status = 1;
    }
    return status;
}
