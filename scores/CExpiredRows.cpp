// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CExpiredRows.h"

#include "scores/CAdminFile.h"
#include "scores/RunStatements.h"
#include "scores/ScoreGameLink.h"

// The score rows go first: they are dated by the games that go after them.
static const std::string DELETE_SCORES =
    std::string("delete from scores where id in (select id from (") + SCORE_GAME_ENDS +
    ") where coalesce(ended, later) < ?2);";
// Outcomes are found through the end of their game, so this must run before DELETE_GAMES;
// afterwards the subquery would match nothing and they would stay behind. A game that ended
// exactly at the cutoff is kept.
static const char* const DELETE_OUTCOMES = "delete from outcomes where game in (select id from games where ended < ?1);";
static const char* const DELETE_GAMES = "delete from games where ended < ?1;";
static const char* const DELETE_CLASS_HISTORY = "delete from classHistory where gameStarted < ?1;";

CExpiredRows::CExpiredRows(CAdminFile& adminFile) : file(adminFile)
{
}

bool CExpiredRows::Delete(long long cutoff, CChildRows::Counts& removed)
{
    error.clear();
    removed = CChildRows::Counts();
    sqlite3* db = file.Connection();
    const std::vector<SqlValue> atCutoff = {SqlValue::Integer(cutoff)};
    // Runs one statement when its tables are there and counts what it took.
    auto run = [&](bool tablesThere, const char* sql, const std::vector<SqlValue>& values, long long& count) {
        // A missing table counts as done, not as a failure: its count stays 0 and the next delete
        // still runs.
        if (!tablesThere)
            return true;
        if (RunStatements(db, sql, values) != SQLITE_OK)
            return false;
        // Holds only the latest delete's rows, so it has to be read before the next statement
        // runs.
        count = sqlite3_changes(db);
        return true;
    };
    const bool deleted = file.Transaction([&] {
        const bool games = file.Has("games");
        return run(games && file.Has("scores"), DELETE_SCORES.c_str(), {SqlValue::Text(""), SqlValue::Integer(cutoff)},
                   removed.scores) &&
               run(games && file.Has("outcomes"), DELETE_OUTCOMES, atCutoff, removed.outcomes) &&
               run(games, DELETE_GAMES, atCutoff, removed.games) &&
               run(file.Has("classHistory"), DELETE_CLASS_HISTORY, atCutoff, removed.classRows);
    });
    if (!deleted)
    {
        // Deletes that worked before the failing one have already filled in their counts; without
        // the reset the caller would see rows as removed although the call failed.
        removed = CChildRows::Counts();
        error = file.error.empty() && db != nullptr ? sqlite3_errmsg(db) : file.error;
    }
    return deleted;
}
