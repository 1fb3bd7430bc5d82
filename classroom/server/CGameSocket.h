// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "classroom/server/CReceivedGames.h"
#include "classroom/server/CServiceExchange.h"

// The class service's Unix socket, where the games of this machine hand
// over their finished games and ask for the class's best three and a
// child's history. systemd makes the socket (ombrelux-klassendienst.socket,
// reachable by the group games) and hands it over on start; a test or an
// admin's trial names a path instead. Whoever connects is known by the
// account the kernel names for the socket (SO_PEERCRED), never by what
// they send: a game speaks only for the account that runs it.
//
// A thread accepts; each connection gets a thread of its own, a bounded
// number at once, with a deadline on every read and write, so a peer that
// stays silent holds nothing but its own connection for a few seconds.
class CGameSocket
{
public:
    struct Settings
    {
        int receiveMs = 5000;    // a request must have come by then
        int sendMs = 5000;       // the answer must have gone by then
        int historyMs = 12000;   // a history waited for on the rounds
        int maxConnections = 16; // at once; more are closed at once
    };

    // store: the database received games go to (its own connection);
    // exchange: shared with the rounds.
    CGameSocket(Settings settings, CReceivedGames& store, CServiceExchange& exchange);
    ~CGameSocket();
    CGameSocket(const CGameSocket&) = delete;
    CGameSocket& operator=(const CGameSocket&) = delete;

    // The socket systemd handed over (LISTEN_FDS for this process), or -1.
    static int FromSystemd();
    // Makes a socket at path (mode 0660), for a run without systemd; -1
    // and error on failure.
    int Bind(const std::string& path);

    // Serves listening (owned from now on); false with error set.
    bool Start(int listening);
    // Stops accepting and waits for the connections' threads a moment.
    void Stop();

    // Whether the class shares one account for the whole room (typed names
    // are then the children); set by the rounds from the class server.
    std::atomic<bool> sharedAccount{false};

    std::string error;

    // What the connections share; public only for their threads.
    struct Shared;

private:
    void Accept();

    Settings settings;
    std::shared_ptr<Shared> shared;
    int listening = -1;
    std::string boundPath;
    std::thread acceptor;
};
