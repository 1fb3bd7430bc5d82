// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>
#include <string>

#include "classroom/server/CClassServer.h"
#include "classroom/server/CServiceState.h"

// The class service, ombrelux-klassendienst: the one program of a school
// machine that talks to the class server, run by systemd as a system user
// of its own, whose credentials no player can read. It looks at scores.db
// every second, sends each game and score row the server does not have
// yet (each marked right after the server's answer to it), keeps the
// class's best three and the class histories the game asks for in tables
// of scores.db (CClassCache), and applies the deletions teachers make. At
// its start and every few hours it asks which of its games the server
// holds and sends the missing ones again, so a class database made anew
// gets everything back.
//
// scores.db is the untrusted file every player can write: it is opened
// without following links and with SQLite's defences, its shape is
// checked, every statement has a deadline, and only rows the game can
// have written are sent. Each step of a round (deletions, sending, the best
// three, histories, the comparison with the server) fails on its own.
class CClassService
{
public:
    struct Settings
    {
        std::string conninfo = "service=ombrelux"; // what libpq is given
        std::string database;                      // scores.db
        std::string stateFolder;                   // the service's own folder
        int pollMs = 1000;                         // scores.db is looked at
        int refreshMs = 60000;                     // best three and deletions asked again
        int retryMs = 30000;                       // after the server could not be reached
        long long reconcileSeconds = 3 * 3600;     // the server's games compared again
        int connectMs = 5000;                      // connecting, with the login
        int statementMs = 5000;                    // each call on the server
        int fileMs = 2000;                         // each statement on scores.db, waits included
        long long deferSeconds = 300;              // a row the server could not take, tried again
    };

    // What the last round did, for the tests and --once.
    struct Counts
    {
        long long gamesSent = 0;    // stored or found on the server
        long long scoresSent = 0;
        long long refused = 0;      // refused for good (the server said why)
        long long deferred = 0;     // put off for later
        long long deletions = 0;    // deletions applied
        long long histories = 0;    // requests answered
        bool reachable = false;     // the server answered
        bool bestWritten = false;   // the class's best three went to the file
    };

    CClassService(Settings settings, const std::atomic<bool>* stop);
    ~CClassService();
    CClassService(const CClassService&) = delete;
    CClassService& operator=(const CClassService&) = delete;

    // Opens the service's own state; false with error set.
    bool Start();
    // Rounds every pollMs until stop is set; the exit status of the program.
    int Run();
    // One round now, whatever is due: connects, applies deletions, sends,
    // writes the best three, answers history requests, compares.
    bool Round();
    // Connects and registers, nothing else; false with error set.
    bool Check();

    Counts counts;
    std::string error;

private:
    bool OpenFile();
    void CloseFile();
    bool Due(long long now);
    bool Ready();
    bool Register();
    bool ApplyDeletions();
    // Sends the games (GameRows) or the score rows (ScoreRows) not known yet.
    template <typename Rows>
    bool SendRows();
    bool WriteBest();
    bool AnswerHistories();
    bool Reconcile();
    // Handles the server's answer to one row; false when the step must end.
    bool Answer(char kind, long long local, CClassServer::SendStatus status, const std::string& key,
                const std::string& reason, const char* cursor, long long read);
    void Say(const std::string& line);
    void SayUnreachable();

    Settings settings;
    const std::atomic<bool>* stop;
    CClassServer server;
    CServiceState state;
    MachineIdentity me;
    sqlite3* db = nullptr;
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
    bool reconcileDue = true;
    bool fullRead = true;
    bool reconnected = false;
    bool registered = false;
    bool unreachableSaid = false;
    long long nextRefresh = 0;
    long long nextTry = 0;
    long long nextReconcile = 0;
    long long sendAgain = 0;
    long long lastGameSeen = -1;
    long long lastScoreSeen = -1;
};
