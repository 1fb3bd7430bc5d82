// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/CClassRecord.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>
#include <random>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include "classroom/CPlayerOutbox.h"
#include "classroom/ClassMessage.h"
#include "learning/CFactBook.h"

using Clock = std::chrono::steady_clock;

// What the frame and the worker hand each other. The frame only ever
// try-locks the mutex; the worker holds it only to move these fields.
struct CClassRecord::Shared
{
    ~Shared()
    {
        delete built;
        delete spare;
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finishedSignal;
    std::atomic<bool> stop{false};
    std::string socket;
    std::string outbox;
    Timing timing;

    // frame to worker
    bool wantHistory = false;
    std::string historyName;
    long long historyRequest = 0;
    bool soon = false;
    std::vector<GameRecord> games;
    CFactBook* spare = nullptr;

    // worker to frame
    bool bestArrived = false;
    bool bestValid = false;
    std::vector<HighscoreRow> best;
    bool historyArrived = false;
    long long historyAnswered = 0;
    CFactBook* built = nullptr;

    bool finished = false;
};

// The worker: keeps each finished game in the outbox and hands the outbox
// to the service, asks for the class's best three now and then, asks for a
// history and waits for the service's answer, builds the fact book.
static void Work(std::shared_ptr<CClassRecord::Shared> shared);

CClassRecord::CClassRecord(std::string socket, std::string outbox)
    : CClassRecord(std::move(socket), Timing(), std::move(outbox))
{
}

CClassRecord::CClassRecord(std::string socket, Timing timing, std::string outbox)
    : shared(std::make_shared<Shared>()), started(false), haveBest(false), bestChanged(false),
      historyState(HISTORY_NONE), historyAsked(false), historyRequest(0), gamesStored(false), readyBook(nullptr),
      returnedBook(nullptr)
{
    shared->socket = std::move(socket);
    shared->outbox = outbox.empty() ? CPlayerOutbox::DefaultFolder() : std::move(outbox);
    shared->timing = timing;
}

CClassRecord::~CClassRecord()
{
    Stop();
    delete readyBook;
    delete returnedBook;
}

bool CClassRecord::ServiceConfigured(const std::string& socket, const std::string& outbox)
{
    struct stat info;
    if (lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        return true;
    CPlayerOutbox games(outbox);
    return games.Any();
}

// Games the worker has not taken are kept in the outbox here, so that
// quitting loses none.
static void KeepGames(const std::string& outbox, std::vector<GameRecord>& games)
{
    CPlayerOutbox box(outbox);
    for (const GameRecord& game : games)
        if (!box.Keep(classmessage::GameRequest(game)))
            std::fprintf(stderr, "Spiel nicht für den Klassendienst aufbewahrt: %s\n", box.error.c_str());
    games.clear();
}

void CClassRecord::Start()
{
    if (started)
        return;
    // A machine that cannot start one more thread plays on without the
    // class, and says so once.
    try
    {
        std::thread worker(Work, shared);
        worker.detach();
        started = true;
    }
    catch (const std::system_error& failure)
    {
        std::fprintf(stderr, "Klassendienst nicht erreichbar: %s\n", failure.what());
        std::fflush(stderr);
    }
}

void CClassRecord::Stop()
{
    if (!started)
    {
        KeepGames(shared->outbox, games);
        return;
    }
    started = false;
    shared->stop = true;
    shared->wake.notify_all();
    // Every wait of the worker looks at the stop flag; a statement on the
    // file ends within its deadline. The program does not wait longer: the
    // worker owns nothing but the shared state, which lives until the
    // worker lets go of it.
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (GameRecord& game : games)
        shared->games.push_back(std::move(game));
    games.clear();
    std::vector<GameRecord> left;
    left.swap(shared->games);
    lock.unlock();
    KeepGames(shared->outbox, left);
    lock.lock();
    shared->finishedSignal.wait_for(lock, std::chrono::milliseconds(500), [this] { return shared->finished; });
}

void CClassRecord::GamesStored()
{
    gamesStored = true;
}

void CClassRecord::SendGame(const GameRecord& game)
{
    games.push_back(game);
    gamesStored = true;
}

void CClassRecord::RequestHistory(const std::string& name)
{
    historyName = name;
    historyAsked = true;
    // A number of its own, so that an older answer is never taken for it.
    static std::mt19937_64 numbers(static_cast<unsigned long long>(std::random_device()()));
    historyRequest = static_cast<long long>(numbers() >> 1);
    historyState = HISTORY_PENDING;
}

CClassRecord::HistoryState CClassRecord::History() const
{
    return historyState;
}

bool CClassRecord::TakeHistoryBook(CFactBook*& book)
{
    if (historyState != HISTORY_READY || readyBook == nullptr)
        return false;
    CFactBook* old = book;
    book = readyBook;
    readyBook = nullptr;
    // Given back to the worker in a later frame, which builds the next
    // history into it.
    if (returnedBook == nullptr)
        returnedBook = old;
    else
        delete old;
    return true;
}

bool CClassRecord::BestThree(std::vector<HighscoreRow>& rows) const
{
    if (!haveBest)
        return false;
    rows = best;
    return true;
}

bool CClassRecord::TakeBestThreeChanged()
{
    const bool changed = bestChanged;
    bestChanged = false;
    return changed;
}

static bool SameRows(const std::vector<HighscoreRow>& a, const std::vector<HighscoreRow>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].points != b[i].points)
            return false;
    return true;
}

void CClassRecord::Poll()
{
    if (!started)
        return;
    std::unique_lock<std::mutex> lock(shared->mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    if (shared->bestArrived)
    {
        shared->bestArrived = false;
        if (shared->bestValid)
        {
            bestChanged = bestChanged || !haveBest || !SameRows(shared->best, best);
            best.swap(shared->best);
            haveBest = true;
        }
        else if (haveBest)
        {
            haveBest = false;
            bestChanged = true;
        }
    }
    if (shared->historyArrived)
    {
        shared->historyArrived = false;
        // Only the answer to the latest request counts.
        if (historyState == HISTORY_PENDING && !historyAsked && shared->historyAnswered == historyRequest)
        {
            historyState = shared->built != nullptr ? HISTORY_READY : HISTORY_FAILED;
            std::swap(readyBook, shared->built);
        }
    }
    bool wake = false;
    if (historyAsked)
    {
        shared->wantHistory = true;
        shared->historyName = historyName;
        shared->historyRequest = historyRequest;
        historyAsked = false;
        wake = true;
    }
    for (GameRecord& game : games)
        shared->games.push_back(std::move(game));
    games.clear();
    if (gamesStored)
    {
        shared->soon = true;
        gamesStored = false;
        wake = true;
    }
    if (returnedBook != nullptr && shared->spare == nullptr)
    {
        shared->spare = returnedBook;
        returnedBook = nullptr;
    }
    lock.unlock();
    if (wake)
        shared->wake.notify_all();
}

// Hands the outbox to the service, oldest first: what the service has, or
// refuses for good, leaves it; the rest waits. False when the service
// could not be reached.
static bool HandOver(const std::string& socket, CPlayerOutbox& box, int exchangeMs,
                     const std::atomic<bool>& stop)
{
    // A bounded number at a time; the rest comes at the next pass.
    std::vector<std::string> files;
    if (!box.Waiting(50, files))
        return false;
    for (const std::string& file : files)
    {
        if (stop)
            return true;
        std::string message;
        if (!box.Read(file, message))
            continue;
        std::string answer;
        std::string why;
        const auto deadline = Clock::now() + std::chrono::milliseconds(exchangeMs);
        if (!classmessage::Exchange(socket, message, answer, deadline, why))
            return false;
        const classmessage::GameAnswer said = classmessage::ReadGameAnswer(answer, why);
        if (said == classmessage::ANSWER_LATER)
            return true;
        if (said == classmessage::ANSWER_REFUSED)
            std::fprintf(stderr, "Der Klassendienst nimmt ein Spiel nicht an: %s\n", why.c_str());
        box.Remove(file);
    }
    return true;
}

static void Work(std::shared_ptr<CClassRecord::Shared> shared)
{
    const CClassRecord::Timing timing = shared->timing;
    CPlayerOutbox box(shared->outbox);
    Clock::time_point nextBest = Clock::now();
    Clock::time_point soonUntil = Clock::now();
    // Games of earlier runs are offered at once.
    Clock::time_point nextHandOver = Clock::now();
    bool haveBest = false;
    std::vector<HighscoreRow> lastBest;

    bool asking = false;
    std::string name;
    long long request = 0;

    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->stop)
    {
        if (shared->wantHistory)
        {
            shared->wantHistory = false;
            asking = true;
            name = shared->historyName;
            request = shared->historyRequest;
        }
        if (shared->soon)
        {
            shared->soon = false;
            soonUntil = Clock::now() + std::chrono::seconds(20);
            nextBest = Clock::now() + std::chrono::milliseconds(500);
        }
        std::vector<GameRecord> games;
        games.swap(shared->games);
        CFactBook* spare = shared->spare;
        shared->spare = nullptr;
        lock.unlock();

        // Each game into the outbox first, then the outbox to the service.
        if (!games.empty())
        {
            KeepGames(shared->outbox, games);
            nextHandOver = Clock::now();
        }
        if (Clock::now() >= nextHandOver)
            nextHandOver = Clock::now() + std::chrono::milliseconds(
                                              HandOver(shared->socket, box, timing.exchangeMs, shared->stop)
                                                  ? (box.Any() ? 0 : timing.retryMs)
                                                  : timing.retryMs);

        bool bestRead = false;
        bool bestValid = false;
        std::vector<HighscoreRow> best;
        if (!shared->stop && Clock::now() >= nextBest)
        {
            std::string answer;
            std::string why;
            const auto deadline = Clock::now() + std::chrono::milliseconds(timing.exchangeMs);
            // A service that cannot be asked counts as no class three.
            if (!classmessage::Exchange(shared->socket, classmessage::BestRequest(), answer, deadline, why) ||
                !classmessage::ReadBestAnswer(answer, bestValid, best))
                bestValid = false;
            bestRead = true;
            const int every = Clock::now() < soonUntil ? 1000 : timing.pollMs;
            nextBest = Clock::now() + std::chrono::milliseconds(every);
        }

        bool answered = false;
        CFactBook* built = nullptr;
        if (asking && !shared->stop)
        {
            answered = true;
            std::string answer;
            std::string why;
            std::vector<RecordedOutcome> rows;
            bool known = false;
            const auto deadline = Clock::now() + std::chrono::milliseconds(timing.answerMs);
            if (classmessage::Exchange(shared->socket, classmessage::HistoryRequest(name), answer, deadline, why) &&
                classmessage::ReadHistoryAnswer(answer, known, rows) && known)
            {
                try
                {
                    built = spare != nullptr ? spare : new CFactBook();
                    spare = nullptr;
                    built->Clear();
                    built->AddHistory(rows);
                }
                catch (const std::bad_alloc&)
                {
                    built = nullptr;
                }
            }
        }

        lock.lock();
        if (bestRead && (bestValid != haveBest || (bestValid && !SameRows(best, lastBest))))
        {
            haveBest = bestValid;
            lastBest = best;
            shared->bestArrived = true;
            shared->bestValid = bestValid;
            shared->best.swap(best);
        }
        if (spare != nullptr)
        {
            delete shared->spare;
            shared->spare = spare;
        }
        if (answered && !shared->wantHistory)
        {
            asking = false;
            delete shared->built;
            shared->built = built;
            shared->historyArrived = true;
            shared->historyAnswered = request;
        }
        else
        {
            delete built;
        }
        if (shared->stop)
            break;
        const Clock::time_point until = std::min(nextBest, nextHandOver);
        shared->wake.wait_until(lock, until, [&] {
            return shared->stop.load() || shared->wantHistory || shared->soon || !shared->games.empty();
        });
    }
    shared->finished = true;
    shared->finishedSignal.notify_all();
}
