// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CClassOutbox.h"

#include "scores/HasTable.h"
#include "scores/ReadRecordedOutcomes.h"
#include "scores/RunStatements.h"

// Reads games with their outcomes, and scores, out of the file into OutboxGame and OutboxScore
// values, and deletes them by child or by age. The public calls first have Columns look up which
// tables and optional columns exist, so a missing table gives an empty success instead of an
// error. Games go through ReadGameRows, which collects the rows and then has ReadOutcomes fill
// them; scores go through ReadScoreRows. Rows that do not pass the checks are skipped, yet they
// still move the paging position on, so a caller never gets stuck on them. SQLite failures end in
// Fail, which fills error and returns false.
static const char* const SELECT_SCORES =
    "select id, name, score from scores where id > ?1 order by id limit ?2;";
static const char* const SELECT_SCORE = "select id, name, score from scores where id = ?1;";
// An empty ?1 switches the name test off, so one statement serves both one child and everyone.
static const char* const SELECT_SCORES_OF =
    "select id, name, score from scores where (?1 = '' or name = ?1) order by id desc limit ?2;";
// Counts the earlier rows with the same name and points, which is the zero-based place of this row
// among its equals. ReadScoreGame uses it as an offset.
static const char* const SCORE_RANK =
    "select count(*) from scores where name = ?1 and score = ?2 and id < ?3;";
// max over an empty table is null; coalesce makes it 0. The query therefore has exactly one row in
// any case, which SingleNumber relies on.
static const char* const LAST_GAME = "select coalesce(max(id), 0) from games;";
static const char* const LAST_SCORE = "select coalesce(max(id), 0) from scores;";
// The outcomes must go first: they are found through their game's row, and once the games are gone
// the subselect would match nothing and leave the outcomes behind.
const char* const CClassOutbox::DELETE_CHILD_GAMES =
    "delete from outcomes where game in (select id from games where name = ?1);"
    "delete from games where name = ?1;";
const char* const CClassOutbox::DELETE_CHILD_SCORES = "delete from scores where name = ?1;";
// Same order as for a child: outcomes before games. A game that started exactly at ?1 stays.
static const char* const DELETE_BEFORE =
    "delete from outcomes where game in (select id from games where started < ?1);"
    "delete from games where started < ?1;";

CClassOutbox::CClassOutbox(sqlite3* connection) : db(connection)
{
}

// Returns false in every case, so callers can end a chain of conditions with it. Without a
// connection there is no SQLite message to ask for, hence the fixed text.
bool CClassOutbox::Fail()
{
    error = db != nullptr ? sqlite3_errmsg(db) : "keine Datenbank";
    return false;
}

bool CClassOutbox::Columns()
{
    if (db == nullptr)
        return Fail();
    // Asked each time: another program may add a table or a column at any
    // moment, or put another file in place.
    if (!HasTable(db, "games", hasGames) || !HasTable(db, "outcomes", hasOutcomes) ||
        !HasTable(db, "scores", hasScores))
        return Fail();
    // Cleared first because the lookups below are skipped for a missing table; a flag from an
    // earlier call would otherwise name a column that is no longer there.
    hasPractice = hasOwnSeconds = hasSharedAnswer = false;
    if ((hasGames && HasColumn(db, "games", "practice", hasPractice) != SQLITE_OK) ||
        (hasOutcomes && (HasColumn(db, "outcomes", "ownSeconds", hasOwnSeconds) != SQLITE_OK ||
                         HasColumn(db, "outcomes", "sharedAnswer", hasSharedAnswer) != SQLITE_OK)))
        return Fail();
    columnsKnown = true;
    return true;
}

// A null becomes an empty string. The text is fetched before its length, since fetching may
// convert the value and the byte count must be that of the converted text.
static std::string Text(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                           : "";
}

bool CClassOutbox::ReadOutcomes(std::vector<OutboxGame>& games)
{
    // Without an outcomes table the games stay in the list, with no outcomes.
    if (games.empty() || !hasOutcomes)
        return true;
    // A missing column is replaced by a constant, so the column positions stay the same for the
    // readers below. Only fixed words go into the statement text; values are bound.
    const std::string sql = std::string("select lhs, op, rhs, result, numberRange, outcome, seconds, ") +
                            (hasOwnSeconds ? "ownSeconds" : "null") + ", " + (hasSharedAnswer ? "sharedAnswer" : "0") +
                            " from outcomes where game = ?1 order by id limit ?2;";
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    for (std::size_t i = 0; result == SQLITE_OK && i < games.size(); ++i)
    {
        // One statement serves all games. It has to be reset before new values can be bound, as
        // SQLite refuses a bind on a statement that has been stepped.
        result = sqlite3_reset(statement);
        if (result == SQLITE_OK)
            result = sqlite3_bind_int64(statement, 1, games[i].localGame);
        // One row more than allowed: a game with 20001 outcomes taken fails the size check below,
        // and a huge game is not read to its end.
        if (result == SQLITE_OK)
            result = sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(MAX_GAME_OUTCOMES) + 1);
        if (result != SQLITE_OK)
            break;
        std::vector<TaskOutcome>& outcomes = games[i].record.outcomes;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            TaskOutcome task;
            if (!ReadTaskColumns(statement, 0, task))
                continue;
            // Only an answered task keeps its time; for the other kinds the file's value is
            // overwritten.
            if (task.kind != OUTCOME_ANSWERED)
                task.seconds = -1.0f;
            ReadAnswerColumns(statement, 7, task);
            outcomes.push_back(task);
        }
        // The normal end of the rows is turned into SQLITE_OK, because the outer loop goes on only
        // with that. Any other code stops it and reaches Fail.
        if (result == SQLITE_DONE)
            result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_OK)
        return Fail();
    // A game with more apples than any game can have is none the server takes.
    std::vector<OutboxGame> kept;
    kept.reserve(games.size());
    for (OutboxGame& game : games)
        if (game.record.outcomes.size() <= MAX_GAME_OUTCOMES)
            kept.push_back(std::move(game));
    games.swap(kept);
    return true;
}

// Binds numbers to ?1, ?2 and so on, and name to the place after them, so where has to number its
// placeholders that way: with three numbers the name is ?4. The games are appended to out only
// when rows and outcomes were all read; a failure leaves out as it was.
bool CClassOutbox::ReadGameRows(const std::string& where, const std::vector<long long>& numbers,
                                const std::string& name, std::vector<OutboxGame>& out, RowMark* mark)
{
    if (!Columns())
        return false;
    if (!hasGames)
        return true;
    const std::string sql = std::string("select id, name, started, ended, score, wrongAnswers, ending, ") +
                            (hasPractice ? "practice" : "0") + " from games " + where;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    for (std::size_t i = 0; result == SQLITE_OK && i < numbers.size(); ++i)
        result = sqlite3_bind_int64(statement, static_cast<int>(i + 1), numbers[i]);
    // An empty name is not bound, since the text then has no placeholder for it and SQLite would
    // report a range error.
    if (result == SQLITE_OK && !name.empty())
        result = sqlite3_bind_text(statement, static_cast<int>(numbers.size() + 1), name.c_str(), -1,
                                   SQLITE_TRANSIENT);
    std::vector<OutboxGame> games;
    if (result == SQLITE_OK)
    {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            const long long id = sqlite3_column_int64(statement, 0);
            // Noted before the name is checked. If refused rows did not count, a batch made up
            // only of them would look like the end of the table.
            if (mark != nullptr)
            {
                mark->any = true;
                mark->id = id;
                mark->started = sqlite3_column_int64(statement, 2);
            }
            OutboxGame game;
            game.localGame = id;
            game.record.name = Text(statement, 1);
            // The game stores only such names; anything else is no game of it.
            if (sqlite3_column_type(statement, 1) != SQLITE_TEXT || !IsStoredName(game.record.name))
                continue;
            game.record.started = sqlite3_column_int64(statement, 2);
            game.record.ended = sqlite3_column_int64(statement, 3);
            game.record.score = sqlite3_column_int(statement, 4);
            game.record.wrongAnswers = sqlite3_column_int(statement, 5);
            game.record.ending = Text(statement, 6);
            game.record.practice = sqlite3_column_int64(statement, 7) != 0;
            games.push_back(std::move(game));
        }
    }
    // A failed prepare or bind also comes through here; finalizing a null statement does nothing,
    // and any result but SQLITE_DONE is a failure.
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE)
        return Fail();
    if (!ReadOutcomes(games))
        return false;
    for (OutboxGame& game : games)
        out.push_back(std::move(game));
    return true;
}

bool CClassOutbox::ReadGames(long long after, int limit, std::vector<OutboxGame>& out, long long& next)
{
    RowMark mark;
    const bool read = ReadGameRows("where id > ?1 order by id limit ?2;", {after, limit}, "", out, &mark);
    // With no row at all the position stays at after. On a failure next may already lie beyond
    // games that were not handed out, so it counts only when true is returned.
    next = mark.any ? mark.id : after;
    return read;
}

bool CClassOutbox::ReadGame(long long id, OutboxGame& game, bool& found)
{
    std::vector<OutboxGame> games;
    if (!ReadGameRows("where id = ?1;", {id}, "", games, nullptr))
        return false;
    // found and game are set only after a successful read.
    found = !games.empty();
    if (found)
        game = std::move(games.front());
    return true;
}

bool CClassOutbox::ReadGamesOf(const std::string& name, std::size_t maxOutcomes, std::vector<OutboxGame>& out)
{
    // The newest games first, a batch at a time, until the bound is reached.
    const std::string where = name.empty() ? "where (started < ?1 or (started = ?1 and id < ?2))"
                                             " order by started desc, id desc limit ?3;"
                                           : "where (started < ?1 or (started = ?1 and id < ?2)) and name = ?4"
                                             " order by started desc, id desc limit ?3;";
    // Collected newest first and handed over only at the end, so a failure in a later batch leaves
    // out untouched.
    std::vector<OutboxGame> newest;
    std::size_t outcomes = 0;
    RowMark mark;
    // The highest possible start and row number, so that the first batch begins with the newest
    // game. Each batch then continues below the last row seen: after a row with started 500 and id
    // 7 come those with started 500 and an id below 7, then the earlier ones. Games that started
    // at the same moment are neither lost nor repeated between batches.
    mark.started = 0x7fffffffffffffffLL;
    mark.id = 0x7fffffffffffffffLL;
    for (bool full = false; !full;)
    {
        std::vector<OutboxGame> batch;
        const long long started = mark.started;
        const long long id = mark.id;
        mark.any = false;
        if (!ReadGameRows(where, {started, id, 200}, name, batch, &mark))
            return false;
        // Asks whether the query had rows, not whether games were taken: 200 refused rows give an
        // empty batch, but older games may follow.
        if (!mark.any)
            break;
        for (OutboxGame& game : batch)
        {
            // The first game that does not fit ends the search, even if a smaller, older one would
            // still fit. With a bound of 1000 and 950 outcomes so far, a game with 80 would make
            // 1030 and is left out, so the result has no gap from a skipped large game.
            if (outcomes + game.record.outcomes.size() > maxOutcomes)
            {
                full = true;
                break;
            }
            outcomes += game.record.outcomes.size();
            newest.push_back(std::move(game));
        }
    }
    for (auto it = newest.rbegin(); it != newest.rend(); ++it)
        out.push_back(std::move(*it));
    return true;
}

bool CClassOutbox::ReadScoreGame(const OutboxScore& score, OutboxGame& game, bool& found)
{
    found = false;
    if (!Columns())
        return false;
    if (!hasScores || !hasGames)
        return true;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, SCORE_RANK, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, score.name.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 2, score.score);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 3, score.localScore);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    const long long rank = result == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    // A count has one row in any case, so anything but SQLITE_ROW is a failure.
    if (result != SQLITE_ROW)
        return Fail();
    // The game itself as the class server takes it, whatever its row number.
    std::vector<OutboxGame> games;
    RowMark mark;
    // The name is ?3 because ReadGameRows binds it after the two numbers. For a child's third
    // score row with 50 points the rank is 2, and offset 2 picks the third 50-point game of that
    // child that ended in game over.
    if (!ReadGameRows("where name = ?3 and score = ?1 and ending = 'gameover' order by id limit 1 offset ?2;",
                      {score.score, rank}, score.name, games, &mark))
        return false;
    found = !games.empty();
    if (found)
        game = std::move(games.front());
    return true;
}

// Reads score rows with statement sql (bound numbers, then name when not
// empty) into out; next the last row number looked at.
static bool ReadScoreRows(sqlite3* db, const char* sql, const std::vector<long long>& numbers,
                          const std::string* name, std::vector<OutboxScore>& out, long long* next)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    // Here the name is ?1 and the numbers follow, the reverse of ReadGameRows. The pointer decides
    // whether it is bound, so an empty name is bound too, as SELECT_SCORES_OF needs.
    int column = 1;
    if (result == SQLITE_OK && name != nullptr)
        result = sqlite3_bind_text(statement, column++, name->c_str(), -1, SQLITE_TRANSIENT);
    for (std::size_t i = 0; result == SQLITE_OK && i < numbers.size(); ++i)
        result = sqlite3_bind_int64(statement, column++, numbers[i]);
    if (result == SQLITE_OK)
    {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            OutboxScore row;
            row.localScore = sqlite3_column_int64(statement, 0);
            // Moved on before the checks below, so that a refused row is not read again by the
            // next call.
            if (next != nullptr && row.localScore > *next)
                *next = row.localScore;
            row.name = Text(statement, 1);
            if (sqlite3_column_type(statement, 1) != SQLITE_TEXT || !IsStoredName(row.name) ||
                sqlite3_column_type(statement, 2) != SQLITE_INTEGER)
                continue;
            const long long points = sqlite3_column_int64(statement, 2);
            // Checked as a 64-bit number before the cast: 2147483647 still fits an int, 2147483648
            // would not, and its row is skipped.
            if (points < 0 || points > 2147483647LL)
                continue;
            row.score = static_cast<int>(points);
            out.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    return result == SQLITE_DONE;
}

bool CClassOutbox::ReadScores(long long after, int limit, std::vector<OutboxScore>& out, long long& next)
{
    next = after;
    if (!Columns())
        return false;
    // Without a scores table this is true at once, with next equal to after.
    return !hasScores || ReadScoreRows(db, SELECT_SCORES, {after, limit}, nullptr, out, &next) || Fail();
}

bool CClassOutbox::ReadScore(long long id, OutboxScore& score, bool& found)
{
    found = false;
    if (!Columns())
        return false;
    std::vector<OutboxScore> rows;
    if (hasScores && !ReadScoreRows(db, SELECT_SCORE, {id}, nullptr, rows, nullptr))
        return Fail();
    found = !rows.empty();
    if (found)
        score = rows.front();
    return true;
}

bool CClassOutbox::ReadScoresOf(const std::string& name, std::size_t maxRows, std::vector<OutboxScore>& out)
{
    if (!Columns())
        return false;
    // The limit counts table rows before they are checked, so refused rows can leave out with
    // fewer than maxRows.
    return !hasScores ||
           ReadScoreRows(db, SELECT_SCORES_OF, {static_cast<long long>(maxRows)}, &name, out, nullptr) || Fail();
}

static bool SingleNumber(sqlite3* db, const char* sql, long long& value)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    // value is written only when a row came; on a failure it keeps what the caller put there.
    if (result == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return result == SQLITE_ROW;
}

bool CClassOutbox::LastRows(long long& game, long long& score)
{
    game = 0;
    score = 0;
    if (!Columns())
        return false;
    return ((!hasGames || SingleNumber(db, LAST_GAME, game)) && (!hasScores || SingleNumber(db, LAST_SCORE, score))) ||
           Fail();
}

// Runs the deletions of sql in one transaction; nothing waits for a busy
// file longer than the connection's busy handler lets it.
static bool Transaction(sqlite3* db, const std::vector<const char*>& sqls, const char* text, long long number)
{
    // Takes the write lock at once, so a busy file shows before anything is deleted.
    if (sqlite3_exec(db, "begin immediate;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    int result = SQLITE_OK;
    for (const char* sql : sqls)
        if (result == SQLITE_OK)
            result = RunStatements(db, sql, {text != nullptr ? SqlValue::Text(text) : SqlValue::Integer(number)});
    if (result == SQLITE_OK && sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // After some errors SQLite has already rolled back by itself and is in autocommit mode again;
    // only a transaction still open needs the rollback.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    return false;
}

bool CClassOutbox::DeleteChild(const std::string& name)
{
    if (!Columns())
        return false;
    std::vector<const char*> sqls;
    // The statements name both tables and could not be prepared if one were missing.
    if (hasGames && hasOutcomes)
        sqls.push_back(DELETE_CHILD_GAMES);
    if (hasScores)
        sqls.push_back(DELETE_CHILD_SCORES);
    return sqls.empty() || Transaction(db, sqls, name.c_str(), 0) || Fail();
}

bool CClassOutbox::DeleteGamesBefore(long long when)
{
    if (!Columns())
        return false;
    if (!hasGames || !hasOutcomes)
        return true;
    // The null text makes Transaction bind when as a number.
    return Transaction(db, {DELETE_BEFORE}, nullptr, when) || Fail();
}
