// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "scores/RecordedOutcome.h"

// What the class service's socket (CGameSocket, one thread per game that
// connects) and its rounds with the class server (CClassService) hand each
// other: that games arrived, the class's best three, and the history
// requests of practice mode with their answers. Every wait here has a
// deadline.
class CServiceExchange
{
public:
    // --- the socket's side
    // A game was stored: a round is due.
    void GameArrived();
    bool Best(std::vector<std::pair<std::string, int>>& rows);
    // Asks for identity's history and waits for the answer until deadline;
    // false when none came (or the class server had none to give).
    bool AskHistory(const std::string& identity, std::chrono::steady_clock::time_point deadline,
                    std::vector<RecordedOutcome>& rows);

    // --- the rounds' side
    // Waits until a game arrives, a history is asked, stop is called, or
    // ms pass; true when there is work.
    bool Wait(int ms);
    bool TakeArrived();
    void SetBest(bool known, const std::vector<std::pair<std::string, int>>& rows);
    // The identities asked for and not answered yet, at most limit.
    std::vector<std::string> Requests(std::size_t limit);
    void Answer(const std::string& identity, bool ok, std::vector<RecordedOutcome> rows);
    void Stop();

private:
    struct Answered
    {
        bool ok = false;
        std::vector<RecordedOutcome> rows;
        long long waiting = 0;
    };

    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable answers;
    bool arrived = false;
    bool stopped = false;
    bool bestKnown = false;
    std::vector<std::pair<std::string, int>> best;
    std::deque<std::string> asked;
    // Per identity: how many wait, and the answer once it came.
    std::map<std::string, long long> waiting;
    std::map<std::string, Answered> ready;
};
