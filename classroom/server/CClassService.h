// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "classroom/server/CClassServer.h"
#include "classroom/server/CGameSocket.h"
#include "classroom/server/CReceivedGames.h"
#include "classroom/server/CServiceExchange.h"
#include "classroom/server/CServiceState.h"

// The class service, ombrelux-klassendienst: the one program of a school
// machine that talks to the class server, run by systemd as a system user
// of its own, whose credentials no player can read. The games of the
// machine hand it their finished games over its Unix socket (CGameSocket),
// which names the account of each; it keeps them in its own database
// (CReceivedGames) and sends each one the server does not have yet under
// that account (each marked right after the server's answer to it). It
// brings the class's best three and the histories practice mode asks for
// back over the same socket, and applies the deletions teachers make. At
// its start and every few hours it asks which of its games the server
// holds and sends the missing ones again, so a class database made anew
// gets everything back. Once a day it lets the class database's retention
// period run there.
//
// It never opens a file in the shared score folder: what a player writes
// there reaches nobody's class record. Each step of a round (deletions,
// sending, the best three, histories, the comparison with the server)
// fails on its own.
class CClassService
{
public:
    struct Settings
    {
        std::string conninfo = "service=ombrelux"; // what libpq is given
        std::string stateFolder;                   // the service's own folder
        int listening = -1;                        // the socket systemd handed over, or
        std::string socketPath;                    // one made here (none: no socket)
        int pollMs = 1000;                         // a round looked for at least this often
        int refreshMs = 60000;                     // best three and deletions asked again
        int retryMs = 30000;                       // after the server could not be reached
        long long reconcileSeconds = 3 * 3600;     // the server's games compared again
        int connectMs = 5000;                      // connecting, with the login
        int statementMs = 5000;                    // each call on the server
        long long deferSeconds = 300;              // a game the server could not take, tried again
        long long retentionSeconds = 24 * 3600;    // the server's retention period run again
        CGameSocket::Settings socket;
    };

    // What the last round did, for the tests and --once.
    struct Counts
    {
        long long gamesSent = 0;    // stored or found on the server
        long long refused = 0;      // refused for good (the server said why)
        long long deferred = 0;     // put off for later
        long long held = 0;         // held back by an account's daily cap
        long long deletions = 0;    // deletions applied
        long long histories = 0;    // requests answered
        long long expired = 0;      // games the server's retention period let go
        bool reachable = false;     // the server answered
        bool bestWritten = false;   // the class's best three came
    };

    CClassService(Settings settings, const std::atomic<bool>* stop);
    ~CClassService();
    CClassService(const CClassService&) = delete;
    CClassService& operator=(const CClassService&) = delete;

    // Opens the service's own state and starts serving the socket (when
    // one is given); false with error set.
    bool Start();
    // Rounds when games arrive, a history is asked, or pollMs passed,
    // until stop is set; the exit status of the program.
    int Run();
    // One round now, whatever is due: connects, applies deletions, sends,
    // brings the best three, answers history requests, compares.
    bool Round();
    // Connects and registers, nothing else; false with error set.
    bool Check();

    Counts counts;
    std::string error;

private:
    bool Due(long long now);
    bool Ready();
    bool Register();
    bool ApplyDeletions();
    bool SendGames();
    bool SendOne(const CReceivedGames::Game& game, const char* cursor, long long read);
    bool WriteBest();
    bool AnswerHistories();
    bool Reconcile();
    bool ApplyRetention();
    // Handles the server's answer to one game; false when the step must end.
    bool Answer(const CReceivedGames::Game& game, CClassServer::SendStatus status, const std::string& key,
                const std::string& reason, const char* cursor, long long read);
    void Say(const std::string& line);
    void SayUnreachable();

    Settings settings;
    const std::atomic<bool>* stop;
    CClassServer server;
    CServiceState state;
    CReceivedGames received;
    CReceivedGames socketStore;
    CServiceExchange exchange;
    CGameSocket socket;
    MachineIdentity me;
    bool socketStarted = false;
    bool reconcileDue = true;
    bool fullRead = true;
    bool reconnected = false;
    bool registered = false;
    bool sharedAccount = false;
    bool unreachableSaid = false;
    long long nextRefresh = 0;
    long long nextTry = 0;
    long long nextReconcile = 0;
    long long nextRetention = 0;
    long long sendAgain = 0;
    long long lastRowSeen = -1;
    // Accounts whose daily cap on the server is full, until when.
    std::map<std::string, long long> heldAccounts;
};
