// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "scores/OutboxGame.h"
#include "scores/OutboxScore.h"
#include "scores/RecordedOutcome.h"

// The queue of games and scores on their way to the class server, kept in
// scores.db on a connection that the game or the report already has open.
// The games and scores tables stay as they are: three tables of its own say
// which of their rows the server has confirmed (classSentGames,
// classSentScores) and which random id this machine sends them under
// (classMachine). A row not listed as sent is still to go, so nothing is
// lost while the server is away, and a game is marked only after the server
// confirmed its commit. The tables are made only when a class server is
// configured; without them every game counts as unsent.
//
// Nothing here waits for another program holding the file: a busy file
// fails the call, and the caller tries again later.
class CClassOutbox
{
public:
    explicit CClassOutbox(sqlite3* db);

    // Makes the queue's tables and this machine's id when missing; false
    // (with error set) when the file cannot take them now.
    bool Prepare();

    // Reads this machine's id without making anything; empty when there is
    // none yet (then nothing was ever sent from this file).
    bool ReadMachine(std::string& machine);

    // Up to limit unsent games (oldest first, with their outcomes) and
    // scores with a row number above after (-1 for limit: all).
    bool UnsentGames(long long after, int limit, std::vector<OutboxGame>& out);
    bool UnsentScores(long long after, int limit, std::vector<OutboxScore>& out);

    // Records that the server has these rows.
    bool MarkGamesSent(const std::vector<long long>& games);
    bool MarkScoresSent(const std::vector<long long>& scores);

    // The outcomes of unsent games (only name's when not empty), ordered as
    // the learning record reader orders them; game is the local row number.
    // Games listed in skip are left out: the server has them already.
    bool UnsentOutcomes(const std::string& name, const std::set<long long>& skip, std::vector<RecordedOutcome>& out);
    // Unsent scores (only of names in names when not empty).
    bool UnsentScoreRows(std::vector<OutboxScore>& out);

    // False for a queue without a file (a machine that never played).
    bool HasFile() const
    {
        return db != nullptr;
    }

    // A fresh random machine id: 32 hexadecimal digits.
    static std::string NewMachineId();

    std::string machine;
    std::string error;

private:
    bool Fail();

    sqlite3* db;
};
