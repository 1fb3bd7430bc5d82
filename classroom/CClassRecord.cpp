// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/CClassRecord.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "classroom/CClassServer.h"
#include "scores/CClassOutbox.h"

using Clock = std::chrono::steady_clock;

// What the frame and the worker hand each other. The frame only ever
// try-locks the mutex; the worker holds it only to move these fields.
struct CClassRecord::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finishedSignal;
    std::atomic<bool> stop{false};
    std::string conninfo;
    Timing timing;
    std::string machine;

    // frame to worker
    std::vector<OutboxGame> games;
    std::vector<OutboxScore> scores;
    bool wantBest = false;
    bool wantHistory = false;
    std::string historyName;
    bool busy = false;

    // worker to frame
    std::vector<long long> doneGames;
    std::vector<long long> doneScores;
    bool bestArrived = false;
    bool bestOk = false;
    std::vector<HighscoreRow> best;
    bool historyArrived = false;
    bool historyOk = false;
    std::vector<RecordedOutcome> history;
    std::set<long long> historyGames;

    bool finished = false;
};

// The worker: waits for work, connects when needed, sends, reads, and hands
// the results back. After a failure it waits timing.retryMs before the next
// attempt; the first failure is said once on standard error.
static void Work(std::shared_ptr<CClassRecord::Shared> shared);

CClassRecord::CClassRecord(CClassOutbox* queue) : CClassRecord(queue, "service=ombrelux", Timing())
{
}

CClassRecord::CClassRecord(CClassOutbox* queue, std::string conninfo, Timing timing)
    : outbox(queue), shared(std::make_shared<Shared>()), started(false), prepared(false), moreToRead(true),
      lastGame(0), lastScore(0), sentGames(0), sentScores(0), workerIdle(true), haveBest(false), bestChanged(false),
      historyState(HISTORY_NONE), historyAsked(false)
{
    shared->conninfo = std::move(conninfo);
    shared->timing = timing;
}

CClassRecord::~CClassRecord()
{
    Stop();
}

void CClassRecord::Start()
{
    if (started)
        return;
    moreToRead = true;
    // The class's best three come first, also while nothing can be sent.
    feedBest = true;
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
        std::fprintf(stderr, "Klassenserver nicht erreichbar: %s\n", failure.what());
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
    // Every wait of the worker looks at the stop flag within a few
    // milliseconds; only a name lookup of the system can hold it longer, and
    // then the program does not wait for it: the worker owns nothing but
    // the shared state, which lives until the worker lets go of it.
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->finishedSignal.wait_for(lock, std::chrono::milliseconds(500), [this] { return shared->finished; });
        unmarkedGames.insert(unmarkedGames.end(), shared->doneGames.begin(), shared->doneGames.end());
        unmarkedScores.insert(unmarkedScores.end(), shared->doneScores.begin(), shared->doneScores.end());
        shared->doneGames.clear();
        shared->doneScores.clear();
    }
    // What is not marked now is sent again next time, and the server
    // refuses it as a game it has.
    MarkConfirmed();
}

bool CClassRecord::MarkConfirmed()
{
    if (!unmarkedGames.empty() && outbox->MarkGamesSent(unmarkedGames))
    {
        sentGames += static_cast<long long>(unmarkedGames.size());
        unmarkedGames.clear();
    }
    if (!unmarkedScores.empty() && outbox->MarkScoresSent(unmarkedScores))
    {
        sentScores += static_cast<long long>(unmarkedScores.size());
        unmarkedScores.clear();
    }
    return unmarkedGames.empty() && unmarkedScores.empty();
}

void CClassRecord::GamesStored()
{
    moreToRead = true;
}

void CClassRecord::RequestHistory(const std::string& name)
{
    historyName = name;
    historyAsked = true;
    historyState = HISTORY_PENDING;
    history.clear();
}

CClassRecord::HistoryState CClassRecord::History(std::vector<RecordedOutcome>& rows) const
{
    if (historyState == HISTORY_READY)
        rows = history;
    return historyState;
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

bool CClassRecord::Idle() const
{
    return prepared && !moreToRead && workerIdle && feedGames.empty() && feedScores.empty() &&
           unmarkedGames.empty() && unmarkedScores.empty();
}

long long CClassRecord::SentGames() const
{
    return sentGames;
}

long long CClassRecord::SentScores() const
{
    return sentScores;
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
    // A file this player may not write (not in the group games) cannot
    // take the queue: asked again now and then, not in every frame.
    if (!prepared && Clock::now() >= nextPrepare)
    {
        prepared = outbox->Prepare();
        nextPrepare = Clock::now() + std::chrono::milliseconds(PREPARE_RETRY_MS);
    }

    // What the server confirmed is marked in batches: a write to the file
    // is the slowest thing a frame may do here. A busy file keeps them for
    // a later frame.
    const bool drained = !moreToRead && workerIdle && feedGames.empty() && feedScores.empty();
    if (unmarkedGames.size() + unmarkedScores.size() >= MARK_BATCH || drained)
        MarkConfirmed();
    // New work starts after what was handed over before, marked or not.
    if (prepared && moreToRead && workerIdle && feedGames.empty() && feedScores.empty())
    {
        const bool read = outbox->UnsentGames(lastGame, GAMES_PER_BATCH, feedGames) &&
                          outbox->UnsentScores(lastScore, SCORES_PER_BATCH, feedScores);
        if (!feedGames.empty())
            lastGame = feedGames.back().localGame;
        if (!feedScores.empty())
            lastScore = feedScores.back().localScore;
        if (read && feedGames.empty() && feedScores.empty())
        {
            // All sent: the class's best three may have changed.
            moreToRead = false;
            feedBest = true;
        }
    }

    std::unique_lock<std::mutex> lock(shared->mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    unmarkedGames.insert(unmarkedGames.end(), shared->doneGames.begin(), shared->doneGames.end());
    shared->doneGames.clear();
    unmarkedScores.insert(unmarkedScores.end(), shared->doneScores.begin(), shared->doneScores.end());
    shared->doneScores.clear();

    if (shared->bestArrived)
    {
        shared->bestArrived = false;
        if (shared->bestOk)
        {
            bestChanged = bestChanged || !haveBest || !SameRows(shared->best, best);
            best = shared->best;
            haveBest = true;
        }
        else if (haveBest)
        {
            haveBest = false;
            bestChanged = true;
        }
    }

    bool historyArrived = false;
    bool historyOk = false;
    std::vector<RecordedOutcome> serverHistory;
    std::set<long long> serverGames;
    if (shared->historyArrived)
    {
        shared->historyArrived = false;
        historyArrived = true;
        historyOk = shared->historyOk;
        serverHistory.swap(shared->history);
        serverGames.swap(shared->historyGames);
    }

    workerIdle = !shared->busy && shared->games.empty() && shared->scores.empty() && !shared->wantBest &&
                 !shared->wantHistory;
    const bool feed = !feedGames.empty() || !feedScores.empty() || feedBest || historyAsked;
    if (workerIdle && feed)
    {
        shared->machine = outbox->machine;
        shared->games.swap(feedGames);
        shared->scores.swap(feedScores);
        shared->wantBest = shared->wantBest || feedBest;
        if (historyAsked)
        {
            shared->wantHistory = true;
            shared->historyName = historyName;
        }
        feedGames.clear();
        feedScores.clear();
        feedBest = false;
        historyAsked = false;
        workerIdle = false;
        lock.unlock();
        shared->wake.notify_all();
    }
    else
    {
        lock.unlock();
    }

    if (historyArrived && historyState == HISTORY_PENDING)
    {
        std::vector<RecordedOutcome> local;
        if (historyOk && outbox->UnsentOutcomes(historyName, serverGames, local))
        {
            MergeOutcomes(serverHistory, std::move(local));
            history.swap(serverHistory);
            historyState = HISTORY_READY;
        }
        else
        {
            historyState = HISTORY_FAILED;
        }
    }
}

static void Work(std::shared_ptr<CClassRecord::Shared> shared)
{
    CClassServer server(shared->conninfo, &shared->stop);
    const CClassRecord::Timing timing = shared->timing;
    bool reported = false;
    Clock::time_point nextTry = Clock::now();
    Clock::time_point nextBest = Clock::now() + std::chrono::milliseconds(timing.refreshMs);

    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->stop)
    {
        const bool hasWork =
            !shared->games.empty() || !shared->scores.empty() || shared->wantBest || shared->wantHistory;
        const Clock::time_point now = Clock::now();
        if (!hasWork || now < nextTry)
        {
            if (!hasWork && now >= nextBest)
            {
                // Other machines may have stored better games meanwhile.
                shared->wantBest = true;
                continue;
            }
            shared->wake.wait_until(lock, hasWork ? nextTry : nextBest);
            continue;
        }

        std::vector<OutboxGame> games;
        std::vector<OutboxScore> scores;
        games.swap(shared->games);
        scores.swap(shared->scores);
        const bool wantBest = shared->wantBest;
        const bool wantHistory = shared->wantHistory;
        const std::string historyName = shared->historyName;
        const std::string machine = shared->machine;
        shared->wantBest = false;
        shared->wantHistory = false;
        shared->busy = true;
        lock.unlock();

        bool ok = server.Connected() || server.Connect(timing.connectMs);
        std::vector<long long> doneGames;
        std::vector<long long> doneScores;
        std::size_t game = 0;
        for (; ok && game < games.size(); ++game)
            if ((ok = server.SendGame(machine, games[game], timing.statementMs)))
                doneGames.push_back(games[game].localGame);
        std::size_t score = 0;
        for (; ok && score < scores.size(); ++score)
            if ((ok = server.SendScore(machine, scores[score], timing.statementMs)))
                doneScores.push_back(scores[score].localScore);
        std::vector<HighscoreRow> best;
        bool bestOk = false;
        if (ok && wantBest)
            ok = bestOk = server.ReadBestThree(best, timing.statementMs);
        std::vector<RecordedOutcome> history;
        std::set<long long> historyGames;
        bool historyOk = false;
        if (ok && wantHistory)
            ok = historyOk = server.ReadOutcomes(historyName, machine, history, historyGames, timing.statementMs);

        if (!ok && !reported && !shared->stop)
        {
            std::fprintf(stderr, "Klassenserver nicht erreichbar: %s\n", server.error.c_str());
            std::fflush(stderr);
            reported = true;
        }

        lock.lock();
        shared->doneGames.insert(shared->doneGames.end(), doneGames.begin(), doneGames.end());
        shared->doneScores.insert(shared->doneScores.end(), doneScores.begin(), doneScores.end());
        if (ok)
        {
            nextBest = Clock::now() + std::chrono::milliseconds(timing.refreshMs);
        }
        else
        {
            // What did not get through goes back and is tried again later.
            for (std::size_t i = doneGames.size(); i < games.size(); ++i)
                shared->games.push_back(std::move(games[i]));
            for (std::size_t i = doneScores.size(); i < scores.size(); ++i)
                shared->scores.push_back(std::move(scores[i]));
            shared->wantBest = shared->wantBest || wantBest;
            nextTry = Clock::now() + std::chrono::milliseconds(timing.retryMs);
        }
        if (wantBest)
        {
            shared->bestArrived = true;
            shared->bestOk = bestOk;
            shared->best = best;
        }
        if (wantHistory)
        {
            shared->historyArrived = true;
            shared->historyOk = historyOk;
            shared->history.swap(history);
            shared->historyGames.swap(historyGames);
        }
        shared->busy = false;
    }
    shared->finished = true;
    shared->finishedSignal.notify_all();
}

// Case-blind first, as SQLite's nocase orders ASCII names, then exact.
static std::string Folded(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

void CClassRecord::MergeOutcomes(std::vector<RecordedOutcome>& rows, std::vector<RecordedOutcome> local)
{
    for (RecordedOutcome& row : local)
    {
        row.game = -row.game - 1;
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const RecordedOutcome& a, const RecordedOutcome& b) {
        const std::string foldedA = Folded(a.name);
        const std::string foldedB = Folded(b.name);
        if (foldedA != foldedB)
            return foldedA < foldedB;
        if (a.name != b.name)
            return a.name < b.name;
        if (a.gameStarted != b.gameStarted)
            return a.gameStarted < b.gameStarted;
        return a.game < b.game;
    });
}

bool CClassRecord::ReadClass(CClassOutbox& outbox, const std::string& name, int limit,
                             std::vector<RecordedOutcome>& rows, std::map<std::string, std::vector<int>>& best,
                             std::string& error, const std::string& conninfo, int timeoutMs)
{
    std::string machine;
    if (outbox.HasFile() && !outbox.ReadMachine(machine))
    {
        error = outbox.error;
        return false;
    }
    CClassServer server(conninfo);
    std::vector<RecordedOutcome> serverRows;
    std::set<long long> serverGames;
    std::map<std::string, std::vector<int>> serverBest;
    std::set<long long> serverScores;
    if (!server.Connect(timeoutMs) || !server.ReadOutcomes(name, machine, serverRows, serverGames, timeoutMs) ||
        !server.ReadBestScores(limit, machine, serverBest, serverScores, timeoutMs))
    {
        error = server.error;
        return false;
    }
    // Without a machine id nothing of this file was ever sent.
    if (machine.empty())
    {
        serverGames.clear();
        serverScores.clear();
    }
    std::vector<RecordedOutcome> local;
    std::vector<OutboxScore> localScores;
    if (outbox.HasFile() && (!outbox.UnsentOutcomes(name, serverGames, local) || !outbox.UnsentScoreRows(localScores)))
    {
        error = outbox.error;
        return false;
    }
    MergeOutcomes(serverRows, std::move(local));
    rows.swap(serverRows);
    for (const OutboxScore& score : localScores)
        if (serverScores.count(score.localScore) == 0)
            serverBest[score.name].push_back(score.score);
    for (auto& entry : serverBest)
    {
        std::vector<int>& scores = entry.second;
        std::sort(scores.begin(), scores.end(), [](int a, int b) { return a > b; });
        if (scores.size() > static_cast<std::size_t>(limit))
            scores.resize(static_cast<std::size_t>(limit));
    }
    best.swap(serverBest);
    return true;
}
