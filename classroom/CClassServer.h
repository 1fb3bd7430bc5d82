// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scores/HighscoreRow.h"
#include "scores/OutboxGame.h"
#include "scores/OutboxScore.h"
#include "scores/RecordedOutcome.h"

// One connection to the class server through libpq. Every step runs with
// libpq's non-blocking calls and a deadline of its own (libpq ignores
// connect_timeout in a non-blocking connect), so a server that accepts and
// never answers costs at most that deadline, and a stop request ends any
// wait within a few milliseconds. Every value goes to the server as a bound
// parameter. Used by the class record's worker thread and by the report,
// never by a frame.
class CClassServer
{
public:
    // conninfo is what libpq is given, "service=ombrelux" unless a test
    // names another service.
    explicit CClassServer(std::string conninfo = "service=ombrelux", const std::atomic<bool>* stop = nullptr);
    ~CClassServer();
    CClassServer(const CClassServer&) = delete;
    CClassServer& operator=(const CClassServer&) = delete;

    bool Connect(int timeoutMs);
    bool Connected() const;
    void Disconnect();

    // One game with its outcomes in one server transaction. A game the
    // server has already (same machine, same local row) is left as it is,
    // and the call still succeeds: the server has the game.
    bool SendGame(const std::string& machine, const OutboxGame& game, int timeoutMs);
    bool SendScore(const std::string& machine, const OutboxScore& score, int timeoutMs);

    // The class's best three, as the highscore panel shows them.
    bool ReadBestThree(std::vector<HighscoreRow>& rows, int timeoutMs);
    // Every outcome of the class (only name's when not empty), ordered as
    // the learning record reader orders them; game is the server's game id.
    // games receives the local row numbers the server holds from machine.
    bool ReadOutcomes(const std::string& name, const std::string& machine, std::vector<RecordedOutcome>& out,
                      std::set<long long>& games, int timeoutMs);
    // The best limit scores of every name, best first, and the local row
    // numbers of the scores the server holds from machine.
    bool ReadBestScores(int limit, const std::string& machine, std::map<std::string, std::vector<int>>& out,
                        std::set<long long>& scores, int timeoutMs);

    // Why the last step failed: libpq's words on one line (never the password).
    std::string error;

private:
    using Deadline = std::chrono::steady_clock::time_point;

    // Sends one statement with its text parameters and collects its result;
    // nullptr (and error set, the connection dropped) on failure or when the
    // deadline passed.
    PGresult* Run(const char* sql, const std::vector<const char*>& values, int timeoutMs);
    bool Wait(bool forWrite, Deadline deadline);
    bool Fail(const std::string& what);

    std::string conninfo;
    const std::atomic<bool>* stop;
    PGconn* conn;
};
