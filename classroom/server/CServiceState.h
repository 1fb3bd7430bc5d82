// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "classroom/server/CClassServer.h"

// The class service's own memory, in an SQLite file in its state folder
// (/var/lib/ombrelux-klassendienst, the service user's alone):
//   - this machine's id and secret on the class server, and the class
//     database's identity it last saw;
//   - the key of every game and score row the server confirmed or refused,
//     written right after the server's answer to that one row;
//   - rows put off for later (the server could not take them now);
//   - numbers: how far the received games were read, the last deletion
//     applied, whether the class counts typed names rather than accounts.
class CServiceState
{
public:
    CServiceState() = default;
    ~CServiceState();
    CServiceState(const CServiceState&) = delete;
    CServiceState& operator=(const CServiceState&) = delete;

    // Opens (or makes) the file in folder. False with error set.
    bool Open(const std::string& folder);

    // This machine's id and secret; drawn the first time.
    bool Identity(MachineIdentity& me);
    // The server gave the id to another secret: a new id and secret.
    bool NewIdentity(MachineIdentity& me);

    std::string Text(const char* name);
    bool SetText(const char* name, const std::string& value);
    long long Number(const char* name);
    bool SetNumber(const char* name, long long value);

    // Whether the server confirmed or refused the row with this key.
    bool Known(const std::string& key);
    // Records the server's answer to one row and how far the file was read,
    // in one transaction. status: "ok" (the server has it) or the refusal.
    bool Record(const std::string& key, const char* status, const char* cursor, long long read);
    // The keys the server confirmed, and forgetting some or all of them.
    bool ConfirmedKeys(std::vector<std::string>& keys);
    bool Forget(const std::vector<std::string>& keys);
    bool ForgetAll();

    // Rows put off: kind 'g' (game) or 's' (score), the local row number,
    // until when (Unix seconds).
    bool Defer(char kind, long long local, long long until);
    bool Due(char kind, long long now, std::vector<long long>& out);
    bool Undefer(char kind, long long local);

    // Names of the numbers and texts.
    static constexpr const char* GAMES_READ = "gamesRead";
    static constexpr const char* SCORES_READ = "scoresRead";
    static constexpr const char* DELETIONS_APPLIED = "deletionsApplied";
    static constexpr const char* CLASS_ID = "classId";
    static constexpr const char* SCORE_FILE = "scoreFile";
    static constexpr const char* SHARED_ACCOUNT = "sharedAccount";

    std::string error;

private:
    bool Fail();
    bool Exec(const char* sql);

    sqlite3* db = nullptr;
};

// Random hexadecimal digits from the system's random source.
std::string RandomHex(std::size_t digits);
