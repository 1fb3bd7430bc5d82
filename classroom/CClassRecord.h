// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "scores/HighscoreRow.h"

class CFactBook;

// The class record as the game sees it on a school machine: the class's
// best three and a child's class history, which the class service
// (ombrelux-klassendienst) keeps in scores.db. The game never talks to the
// class server and holds no credential; it sends nothing either (the
// service takes its games out of the file).
//
// A worker thread with a connection of its own does all the reading, the
// asking and the building of the child's fact book; Poll, called once per
// frame, only hands results over, never waiting on a lock, the file or the
// service. Only made when the file holds the service's tables
// (ServiceConfigured); without them the game is what it is at home.
class CClassRecord
{
public:
    struct Timing
    {
        int pollMs = 2000;                // the class's best three read again
        int answerMs = 15000;             // the service's answer to a history request waited for
        int fileMs = 1000;                // each read or write of the file, waits included
        long long maxAgeSeconds = 900;    // best three older than this count as unknown
    };

    enum HistoryState
    {
        HISTORY_NONE = 0,    // nothing asked
        HISTORY_PENDING = 1, // asked, no answer yet
        HISTORY_READY = 2,   // the fact book is there
        HISTORY_FAILED = 3   // no answer: the class server or the service could not be asked
    };

    // path is scores.db.
    explicit CClassRecord(std::string path);
    CClassRecord(std::string path, Timing timing);
    ~CClassRecord();
    CClassRecord(const CClassRecord&) = delete;
    CClassRecord& operator=(const CClassRecord&) = delete;

    // Starts the worker.
    void Start();
    // Ends the worker; waits for it a moment at most.
    void Stop();

    // Once per frame: hands over results and new work; never waits.
    void Poll();
    // A game was stored: the class's best three may change soon.
    void GamesStored();

    // The class's best three as the highscore panel shows them; false while
    // the service has not read them lately (this machine's own count then).
    bool BestThree(std::vector<HighscoreRow>& rows) const;
    // True once after the class's best three changed (arrived or were lost).
    bool TakeBestThreeChanged();

    // Asks the service for name's class history (name as stored).
    void RequestHistory(const std::string& name);
    HistoryState History() const;
    // Once the history is ready: the fact book built from it replaces book,
    // and book goes back to the worker. False (book unchanged) otherwise.
    bool TakeHistoryBook(CFactBook*& book);

    // Whether db holds the class service's tables.
    static bool ServiceConfigured(sqlite3* db);

    // What the frame and the worker share; public only for the worker.
    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    bool started;
    bool haveBest;
    bool bestChanged;
    std::vector<HighscoreRow> best;
    HistoryState historyState;
    bool historyAsked;
    std::string historyName;
    long long historyRequest;
    bool gamesStored;
    CFactBook* readyBook;
    CFactBook* returnedBook;
};
