// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "scores/GameRecord.h"

// The games the class service took from the game over its socket, in its
// own database (received.db in the service's state folder, the service
// user's alone), each with the account that sent it as the socket named
// it. This is the class record's only source on a machine: the shared
// score folder, which every player can write, is never opened. Deletions
// the service applied are recorded here too, so that a game of a deleted
// child played before the deletion is never taken again, from whatever
// outbox it comes.
class CReceivedGames
{
public:
    // One received game: who sent it, and the game as the game wrote it
    // (its name the typed one).
    struct Game
    {
        long long id = 0;
        std::string account;
        std::string fullName;
        long long arrived = 0;
        GameRecord record;
    };

    enum StoreResult
    {
        STORE_NEW,     // kept
        STORE_HAD,     // this account's very game is here already
        STORE_DELETED, // the child's record was deleted after it was played
        STORE_FULL,    // the account's games of today are at their bound
        STORE_FAILED   // error says why
    };

    CReceivedGames() = default;
    ~CReceivedGames();
    CReceivedGames(const CReceivedGames&) = delete;
    CReceivedGames& operator=(const CReceivedGames&) = delete;

    // Opens (or makes) the database in folder.
    bool Open(const std::string& folder);

    // The identity a game counts for on the class server: the account, or
    // the typed name in a room where every child uses one shared account.
    static std::string Identity(const Game& game, bool sharedAccount);

    // Keeps a game of account (message: the SPIEL message as it came).
    StoreResult Store(const std::string& account, const std::string& fullName, const std::string& message,
                      const GameRecord& record, bool sharedAccount, long long now);

    // Up to limit games with a row number above after, oldest first; next
    // receives the last row number looked at.
    bool Read(long long after, int limit, std::vector<Game>& out, long long& next);
    bool ReadOne(long long id, Game& out, bool& found);
    // The newest games of identity while their apples stay within
    // maxApples, oldest first.
    bool ReadOf(const std::string& identity, bool sharedAccount, std::size_t maxApples, std::vector<Game>& out);
    long long LastRow();

    // Takes a child's games out (identity) or every game played before
    // when (identity empty), and records the deletion.
    bool Delete(const std::string& identity, bool sharedAccount, long long when);
    // Whether a deletion recorded here covers a game of identity that
    // started then.
    bool Deleted(const std::string& identity, long long started);

    // Games one account may hand over a day (a child plays far fewer).
    static constexpr long long GAMES_PER_ACCOUNT_DAY = 1000;

    std::string error;

private:
    bool Fail();
    bool ReadRows(const char* sql, const std::vector<long long>& numbers, const std::string* text,
                  std::vector<Game>& out, long long* last);

    sqlite3* db = nullptr;
};
