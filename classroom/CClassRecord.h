// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scores/GameRecord.h"
#include "scores/HighscoreRow.h"

class CFactBook;

// The class record as the game sees it on a school machine: it hands each
// finished game to the class service (ombrelux-klassendienst) over the
// service's Unix socket, and asks it for the class's best three and for a
// child's class history. The game never talks to the class server and
// holds no credential; the service knows the player by the account the
// socket names, never by anything the game says.
//
// A worker thread does all the talking, with a deadline on every wait, and
// builds the child's fact book; Poll, called once per frame, only hands
// results over, never waiting on a lock, a file or the service. Each game
// is first written to the player's own outbox (CPlayerOutbox) and leaves
// it only once the service has it, so nothing is lost while the service is
// down or the machine is switched off. Only made where the service's
// socket is there or the outbox holds games (ServiceConfigured); without
// them the game is what it is at home, with no thread and no socket.
class CClassRecord
{
public:
    struct Timing
    {
        int pollMs = 2000;      // the class's best three asked again
        int answerMs = 15000;   // the service's answer to a history request waited for
        int exchangeMs = 2000;  // each other exchange with the service, connecting included
        int retryMs = 60000;    // games in the outbox offered again while the service is away
    };

    enum HistoryState
    {
        HISTORY_NONE = 0,    // nothing asked
        HISTORY_PENDING = 1, // asked, no answer yet
        HISTORY_READY = 2,   // the fact book is there
        HISTORY_FAILED = 3   // no answer: the class server or the service could not be asked
    };

    // socket: the service's socket; outbox: the player's outbox folder
    // (empty: CPlayerOutbox's default).
    explicit CClassRecord(std::string socket, std::string outbox = "");
    CClassRecord(std::string socket, Timing timing, std::string outbox = "");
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
    // Hands a finished game to the service (through the outbox).
    void SendGame(const GameRecord& game);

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

    // Whether the service's socket is there, or games of this player wait
    // in the outbox.
    static bool ServiceConfigured(const std::string& socket, const std::string& outbox = "");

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
    std::vector<GameRecord> games;
    CFactBook* readyBook;
    CFactBook* returnedBook;
};
