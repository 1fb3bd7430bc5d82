// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scores/HighscoreRow.h"
#include "scores/OutboxGame.h"
#include "scores/OutboxScore.h"
#include "scores/RecordedOutcome.h"

class CClassOutbox;

// The class record as the game and the report see it: this machine's
// finished games go to the school's class server, and the class's best
// three and a child's whole history come back. The local score file stays
// the first place every game is written; the server gets a copy.
//
// Nothing here makes a frame wait for the network: a worker thread does the
// talking, each step with its own deadline, and Poll, called once per frame,
// hands work and results over without waiting on a lock. The local queue is
// read and marked on the caller's thread, on the caller's own connection.
// Only made when the class service is configured (CClassService).
class CClassRecord
{
public:
    struct Timing
    {
        int connectMs = 5000;   // connecting, with the login
        int statementMs = 5000; // each statement on the server
        int retryMs = 30000;    // after a failure, before the next attempt
        int refreshMs = 60000;  // the class's best three are read again
    };

    enum HistoryState
    {
        HISTORY_NONE = 0,    // nothing asked
        HISTORY_PENDING = 1, // asked, no answer yet
        HISTORY_READY = 2,   // the rows are there
        HISTORY_FAILED = 3   // the server could not be asked
    };

    // outbox is this machine's queue on the caller's open score file; it
    // must outlive the record. conninfo is what libpq gets: the class
    // service unless a test names another server.
    explicit CClassRecord(CClassOutbox* outbox);
    CClassRecord(CClassOutbox* outbox, std::string conninfo, Timing timing);
    ~CClassRecord();
    CClassRecord(const CClassRecord&) = delete;
    CClassRecord& operator=(const CClassRecord&) = delete;

    // Starts the worker, which connects and sends what is still queued.
    void Start();
    // Ends the worker; waits for it a moment at most, never for the network.
    void Stop();

    // Once per frame: hands over finished results and new work; never waits.
    void Poll();
    // A finished game was stored in the local file: send it.
    void GamesStored();

    // The class's best three, as the highscore panel shows them; false while
    // the server has not answered (or the last attempt failed).
    bool BestThree(std::vector<HighscoreRow>& rows) const;
    // True once after the class's best three changed (arrived or were lost).
    bool TakeBestThreeChanged();

    // Asks for a child's whole history: the server's rows and this
    // machine's unsent games, each game once. History says how far it is.
    void RequestHistory(const std::string& name);
    HistoryState History(std::vector<RecordedOutcome>& rows) const;

    // True when nothing is queued, in flight or known to be unsent.
    bool Idle() const;
    // Games and scores this record has seen confirmed by the server.
    long long SentGames() const;
    long long SentScores() const;

    // The report's way, which may wait (with a deadline per step): every
    // outcome of the class (only name's when not empty) plus this
    // machine's unsent games, and the best limit scores per name. False
    // with error set when the server cannot be asked.
    static bool ReadClass(CClassOutbox& outbox, const std::string& name, int limit,
                          std::vector<RecordedOutcome>& rows, std::map<std::string, std::vector<int>>& best,
                          std::string& error, const std::string& conninfo = "service=ombrelux",
                          int timeoutMs = 5000);

    // Server rows and local unsent rows in one list, ordered as the learning
    // record reader orders them. Local games get negative numbers so that
    // they never meet a server game's number (nor -1).
    static void MergeOutcomes(std::vector<RecordedOutcome>& rows, std::vector<RecordedOutcome> local);

    // Games and scores read from the local file per frame.
    static constexpr int GAMES_PER_BATCH = 2;
    static constexpr int SCORES_PER_BATCH = 20;
    // Confirmed rows are marked in the file in one transaction once this
    // many came together, when the queue is empty, and when the record stops.
    static constexpr std::size_t MARK_BATCH = 100;
    // How often a score file that could not take the queue is asked again.
    static constexpr int PREPARE_RETRY_MS = 5000;

    // What the frame and the worker share; public only for the worker.
    struct Shared;

private:
    // Marks what the server confirmed; false while the file is busy.
    bool MarkConfirmed();

    CClassOutbox* outbox;
    std::shared_ptr<Shared> shared;
    bool started;
    bool prepared;
    bool moreToRead;
    std::chrono::steady_clock::time_point nextPrepare;
    // The last local row numbers handed to the worker in this run: the
    // next read starts after them, also before they are marked.
    long long lastGame;
    long long lastScore;
    std::vector<long long> unmarkedGames;
    std::vector<long long> unmarkedScores;
    long long sentGames;
    long long sentScores;
    bool workerIdle;
    bool feedBest = false;
    std::vector<OutboxGame> feedGames;
    std::vector<OutboxScore> feedScores;
    bool haveBest;
    bool bestChanged;
    std::vector<HighscoreRow> best;
    HistoryState historyState;
    std::string historyName;
    bool historyAsked;
    std::vector<RecordedOutcome> history;
};
