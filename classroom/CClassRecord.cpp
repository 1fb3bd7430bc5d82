// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/CClassRecord.h"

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

#include "learning/CFactBook.h"
#include "scores/CClassCache.h"
#include "scores/CStatementDeadline.h"
#include "scores/OpenUntrustedDatabase.h"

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
    std::string path;
    Timing timing;

    // frame to worker
    bool wantHistory = false;
    std::string historyName;
    long long historyRequest = 0;
    bool soon = false;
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

// The worker: reads the class's best three now and then, asks for a
// history and waits for the service's answer, builds the fact book.
static void Work(std::shared_ptr<CClassRecord::Shared> shared);

CClassRecord::CClassRecord(std::string path) : CClassRecord(std::move(path), Timing())
{
}

CClassRecord::CClassRecord(std::string path, Timing timing)
    : shared(std::make_shared<Shared>()), started(false), haveBest(false), bestChanged(false),
      historyState(HISTORY_NONE), historyAsked(false), historyRequest(0), gamesStored(false), readyBook(nullptr),
      returnedBook(nullptr)
{
    shared->path = std::move(path);
    shared->timing = timing;
}

CClassRecord::~CClassRecord()
{
    Stop();
    delete readyBook;
    delete returnedBook;
}

bool CClassRecord::ServiceConfigured(sqlite3* db)
{
    bool present = false;
    return db != nullptr && CClassCache::Present(db, present) && present;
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
        return;
    started = false;
    shared->stop = true;
    shared->wake.notify_all();
    // Every wait of the worker looks at the stop flag; a statement on the
    // file ends within its deadline. The program does not wait longer: the
    // worker owns nothing but the shared state, which lives until the
    // worker lets go of it.
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->finishedSignal.wait_for(lock, std::chrono::milliseconds(500), [this] { return shared->finished; });
}

void CClassRecord::GamesStored()
{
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

// The worker's connection to scores.db, opened again whenever it failed.
class WorkerFile
{
public:
    explicit WorkerFile(const std::string& filePath, int milliseconds) : path(filePath), ms(milliseconds)
    {
    }
    ~WorkerFile()
    {
        if (db != nullptr)
            sqlite3_close(db);
    }
    sqlite3* Get()
    {
        if (db == nullptr)
        {
            // Never made here: without the file there is nothing to read. A
            // player outside the group games reads the class's best three
            // all the same, and cannot ask for a history.
            for (int flags : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY})
            {
                if (OpenUntrustedDatabase(path.c_str(), flags, &db) == SQLITE_OK)
                    break;
                sqlite3_close(db);
                db = nullptr;
            }
            if (db == nullptr)
                return nullptr;
            sqlite3_busy_timeout(db, ms);
        }
        return db;
    }
    void Drop()
    {
        sqlite3_close(db);
        db = nullptr;
    }

private:
    std::string path;
    int ms;
    sqlite3* db = nullptr;
};

static void Work(std::shared_ptr<CClassRecord::Shared> shared)
{
    const CClassRecord::Timing timing = shared->timing;
    WorkerFile file(shared->path, timing.fileMs);
    Clock::time_point nextBest = Clock::now();
    Clock::time_point soonUntil = Clock::now();
    bool haveBest = false;
    std::vector<HighscoreRow> lastBest;

    // The request being answered: asked in the file, waited for.
    bool asking = false;
    bool askedInFile = false;
    std::string name;
    long long request = 0;
    Clock::time_point askedAt;

    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->stop)
    {
        if (shared->wantHistory)
        {
            shared->wantHistory = false;
            asking = true;
            askedInFile = false;
            name = shared->historyName;
            request = shared->historyRequest;
            askedAt = Clock::now();
        }
        if (shared->soon)
        {
            shared->soon = false;
            soonUntil = Clock::now() + std::chrono::seconds(20);
            nextBest = Clock::now() + std::chrono::milliseconds(500);
        }
        CFactBook* spare = shared->spare;
        shared->spare = nullptr;
        lock.unlock();

        const long long now = static_cast<long long>(std::time(nullptr));
        sqlite3* db = file.Get();
        CClassCache cache(db);

        bool bestRead = false;
        bool bestValid = false;
        std::vector<HighscoreRow> best;
        if (Clock::now() >= nextBest)
        {
            if (db != nullptr)
            {
                CStatementDeadline deadline(db, timing.fileMs);
                bestRead = cache.ReadBest(now, timing.maxAgeSeconds, best, bestValid);
            }
            if (!bestRead)
                file.Drop();
            // A file that cannot be read counts as no class three.
            bestRead = true;
            const int every = Clock::now() < soonUntil ? 1000 : timing.pollMs;
            nextBest = Clock::now() + std::chrono::milliseconds(every);
        }

        bool answered = false;
        CFactBook* built = nullptr;
        if (asking && db != nullptr)
        {
            CStatementDeadline deadline(db, timing.fileMs);
            if (!askedInFile)
                askedInFile = cache.Ask(name, request, now);
            bool done = false;
            bool ok = false;
            if (askedInFile && cache.ReadAnswer(name, request, done, ok) && done)
            {
                answered = true;
                std::vector<RecordedOutcome> rows;
                if (ok && cache.ReadHistory(name, CClassCache::MAX_HISTORY_ROWS, rows))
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
        }
        if (asking && !answered && Clock::now() - askedAt > std::chrono::milliseconds(timing.answerMs))
            answered = true;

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
        // While an answer is awaited the file is looked at often.
        const Clock::time_point until = asking ? Clock::now() + std::chrono::milliseconds(200) : nextBest;
        shared->wake.wait_until(lock, until, [&] { return shared->stop.load() || shared->wantHistory || shared->soon; });
    }
    shared->finished = true;
    shared->finishedSignal.notify_all();
}
