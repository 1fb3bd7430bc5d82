// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scores/OutboxGame.h"
#include "scores/OutboxScore.h"
#include "scores/RecordedOutcome.h"

// A machine's class service as the class server knows it: its random id and
// its secret, which the server checks on every call.
struct MachineIdentity
{
    std::string machine; // 32 hexadecimal digits
    std::string secret;  // 64 hexadecimal digits
};

// Rows from the class server: every outcome, its game given as an index
// into keys (the games' keys, in the order they came).
struct ServerHistory
{
    std::vector<std::string> keys;
    std::vector<RecordedOutcome> rows;
};

// One deletion the class server recorded: a child's name, or "" for the
// whole class, and when (Unix seconds).
struct ServerDeletion
{
    long long number = 0;
    std::string name;
    long long when = 0;
};

// One connection to the class server through libpq, calling the functions
// of class-server.sql: the machines' (the class service) and the teachers'
// (the report). Every step runs with libpq's non-blocking calls and a
// deadline of its own (libpq ignores connect_timeout in a non-blocking
// connect). A deadline that passes cancels the statement on the server
// (libpq's cancel request, besides the session's statement_timeout) before
// the connection is dropped, so nothing is left running there; a stop
// request ends any wait within a few milliseconds. Every value goes to the
// server as a bound parameter, and every row that comes back is checked as
// the game's reader checks the score file. Never used by the game.
class CClassServer
{
public:
    // What the server said to one game or score row.
    enum SendStatus
    {
        SEND_NEW,       // stored
        SEND_HAD,       // the server has it already
        SEND_REFUSED,   // no row the game can have written (reason says why)
        SEND_DELETED,   // the child's record was deleted after it was played
        SEND_DELETIONS, // a deletion this machine has not applied yet
        SEND_CAP,       // the machine's daily cap is reached
        SEND_FUTURE,    // it ends after the server's now
        SEND_MACHINE,   // unknown machine or wrong secret
        SEND_FAILED     // no answer (error says why)
    };

    // conninfo is what libpq is given ("service=..."); application names the
    // program on the server; statementMs is the session's statement_timeout.
    CClassServer(std::string conninfo, std::string application, int statementMs,
                 const std::atomic<bool>* stop = nullptr);
    ~CClassServer();
    CClassServer(const CClassServer&) = delete;
    CClassServer& operator=(const CClassServer&) = delete;

    bool Connect(int timeoutMs);
    bool Connected() const;
    void Disconnect();

    // --- the machines' class service
    // Registers the machine or checks its secret; status is the server's
    // word ("ok", "vergeben", "grenze", "abgelehnt"), classId the class
    // database's identity.
    // sharedAccount: whether the class counts typed names as the children
    // (a room where everyone uses one account) rather than accounts.
    bool Register(const MachineIdentity& me, std::string& status, std::string& classId, int timeoutMs,
                  bool* sharedAccount = nullptr);
    // deletionsApplied: the number of the last deletion this machine
    // applied. key receives the server's key. The game's name is the child
    // it counts for (the account where each child has one); typedName and
    // fullName (the account's) go with it for the teacher's page.
    SendStatus SendGame(const MachineIdentity& me, long long deletionsApplied, const OutboxGame& game,
                        std::string& key, std::string& reason, int timeoutMs, const std::string& typedName = "",
                        const std::string& fullName = "");
    SendStatus SendScore(const MachineIdentity& me, long long deletionsApplied, const OutboxScore& score,
                         std::string& key, std::string& reason, int timeoutMs);
    // Which of keys the server has (machine: the service's call; nullptr:
    // the teacher's). Asked in batches the server takes.
    bool HasKeys(const MachineIdentity* me, const std::vector<std::string>& keys, std::set<std::string>& present,
                 int timeoutMs);
    // The class's best three: name and points, best first.
    bool ReadBestThree(const MachineIdentity& me, std::vector<std::pair<std::string, int>>& rows, int timeoutMs);
    // One child's history (the server's newest games, up to its bound).
    bool ReadHistory(const MachineIdentity& me, const std::string& name, ServerHistory& out, int timeoutMs);
    bool ReadDeletions(const MachineIdentity& me, long long after, std::vector<ServerDeletion>& out, int timeoutMs);

    // --- a teacher's report
    // The outcomes of the class page (name's only, when not empty) and how
    // many children the class has in all.
    bool ReadClass(const std::string& name, ServerHistory& out, long long& children, int timeoutMs);
    // The best places scores of each child of the class page.
    bool ReadClassBest(const std::string& name, int places, std::map<std::string, std::vector<int>>& out,
                       int timeoutMs);

    // --- the retention period
    // What one call let go, and whether anything past the period is left.
    struct Expired
    {
        long long games = 0;
        long long outcomes = 0;
        long long scores = 0;
        long long deletionRecords = 0;
        bool done = false;
    };
    // One batch of it: the machine's daily call (me), or a teacher's
    // (nullptr).
    bool Expire(const MachineIdentity* me, Expired& out, int timeoutMs);

    // --- ombrelux-verwalten with a teacher's login
    // The rows of a statement on the teachers' functions as text: the
    // columns' names, each row's values, and which of them are null.
    struct TextRows
    {
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> values;
        std::vector<std::vector<bool>> nulls;
    };
    bool Select(const char* sql, const std::vector<std::string>& parameters, TextRows& out, int timeoutMs);
    // The server and class database of the connection ("host/dbname").
    std::string Where() const;

    // How many keys one call asks about.
    static constexpr std::size_t KEYS_PER_CALL = 5000;
    // How long a deadline waits for the server to take the cancel request.
    static constexpr int CANCEL_WAIT_MS = 1000;

    // Why the last step failed: libpq's words on one line (never the password).
    std::string error;

private:
    using Deadline = std::chrono::steady_clock::time_point;

    // Sends one statement with its text parameters (nullptr for NULL) and
    // collects its result; nullptr (and error set) on failure. A deadline
    // or a stop cancels the statement on the server and drops the
    // connection; an error of the statement keeps it.
    PGresult* Run(const char* sql, const std::vector<const char*>& values, int timeoutMs);
    bool Wait(bool forWrite, Deadline deadline);
    bool Fail(const std::string& what);
    void CancelOnServer();
    SendStatus Sent(PGresult* result, std::string& key, std::string& reason);
    bool ReadRows(PGresult* result, bool withName, ServerHistory& out);

    std::string conninfo;
    std::string application;
    int statementMs;
    const std::atomic<bool>* stop;
    PGconn* conn;
};
