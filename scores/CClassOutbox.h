// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "scores/OutboxGame.h"
#include "scores/OutboxScore.h"

// This machine's games and scores as the class server takes them, read out
// of scores.db on a connection the class service or the report has open,
// and a deleted child taken out of it again. Every player can write the
// file, so only what the game can have written goes: a game under a name
// the game never stores is passed over, an outcome it cannot have recorded
// is left out, seconds it cannot have measured count as unknown, and no
// game brings more than MAX_GAME_OUTCOMES apples. The games and scores
// tables keep their shape; nothing here makes a table. The caller sets any
// deadline; a busy file fails the call, and the caller tries again later.
class CClassOutbox
{
public:
    explicit CClassOutbox(sqlite3* db);

    // Up to limit games (with their outcomes) and scores with a row number
    // above after, oldest first. next receives the last row number looked
    // at, also of a game passed over.
    bool ReadGames(long long after, int limit, std::vector<OutboxGame>& out, long long& next);
    bool ReadScores(long long after, int limit, std::vector<OutboxScore>& out, long long& next);
    // One game or score by its row number; found false when it is gone or
    // cannot be sent.
    bool ReadGame(long long id, OutboxGame& out, bool& found);
    bool ReadScore(long long id, OutboxScore& out, bool& found);

    // The games of name (everyone's when empty): the newest games while
    // their outcomes stay within maxOutcomes (each game whole), oldest
    // first.
    bool ReadGamesOf(const std::string& name, std::size_t maxOutcomes, std::vector<OutboxGame>& out);
    // The scores of name (everyone's when empty), at most maxRows, newest
    // first.
    bool ReadScoresOf(const std::string& name, std::size_t maxRows, std::vector<OutboxScore>& out);

    // The game a score row came with: of the rows with its name and points,
    // the k-th (in row order) goes with the k-th game of them that ended in
    // game over. found false when the file has none.
    bool ReadScoreGame(const OutboxScore& score, OutboxGame& game, bool& found);

    // The highest row numbers of games and scores (0 for none).
    bool LastRows(long long& game, long long& score);

    // Removes a child's games, outcomes and scores, in one transaction.
    bool DeleteChild(const std::string& name);
    // Removes every game (with its outcomes) that started before when.
    bool DeleteGamesBefore(long long when);

    // False for an outbox without a file (a teacher's machine where nobody
    // played).
    bool HasFile() const
    {
        return db != nullptr;
    }

    // The most apples one game can bring (the class server takes no more).
    static constexpr std::size_t MAX_GAME_OUTCOMES = 20000;

    std::string error;

private:
    bool Fail();
    // Which of the optional columns the file's tables have.
    bool Columns();
    // The last games row a query returned, whether or not it was taken.
    struct RowMark
    {
        bool any = false;
        long long id = 0;
        long long started = 0;
    };
    bool ReadGameRows(const std::string& where, const std::vector<long long>& numbers, const std::string& name,
                      std::vector<OutboxGame>& out, RowMark* mark);
    bool ReadOutcomes(std::vector<OutboxGame>& games);

    sqlite3* db;
    bool columnsKnown = false;
    bool hasGames = false;
    bool hasOutcomes = false;
    bool hasScores = false;
    bool hasPractice = false;
    bool hasOwnSeconds = false;
    bool hasSharedAnswer = false;
};
