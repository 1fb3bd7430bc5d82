// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CClassCache.h"

#include <cstdio>

#include "scores/CheckDatabaseShape.h"
#include "scores/HasTable.h"
#include "scores/ReadRecordedOutcomes.h"
#include "scores/RunStatements.h"

// Keeps what the class service exchanges with the game in tables of the same database: the class's
// best list, and requests for a child's history with their answers. Prepare makes the tables. Ask
// stores a request, PendingRequests lists the open ones, WriteHistory stores the rows with an
// answer and removes the request, and ReadAnswer and ReadHistory fetch the result. WriteBest and
// ReadBest do the same for the best list, whose age is kept in the single row of classService. The
// methods that work on the rows check the tables' shape first, and changes of several statements
// run in one transaction.
static const char* const CREATE_TABLES =
    "create table if not exists classService ("
    " one INTEGER PRIMARY KEY CHECK (one = 1),"
    " bestUpdated INTEGER NOT NULL DEFAULT 0);"
    "insert or ignore into classService(one, bestUpdated) values(1, 0);"
    "create table if not exists classBest ("
    " place INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL);"
    "create table if not exists classHistoryRequests ("
    " name TEXT PRIMARY KEY,"
    " request INTEGER NOT NULL,"
    " asked INTEGER NOT NULL);"
    "create table if not exists classHistoryAnswers ("
    " name TEXT PRIMARY KEY,"
    " request INTEGER NOT NULL,"
    " ok INTEGER NOT NULL,"
    " answered INTEGER NOT NULL);"
    "create table if not exists classHistory ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " gameStarted INTEGER NOT NULL,"
    " game INTEGER NOT NULL,"
    " practice INTEGER NOT NULL,"
    " lhs INTEGER NOT NULL,"
    " op TEXT NOT NULL,"
    " rhs INTEGER NOT NULL,"
    " result INTEGER NOT NULL,"
    " numberRange INTEGER NOT NULL,"
    " outcome TEXT NOT NULL,"
    " seconds REAL,"
    " ownSeconds REAL,"
    " sharedAnswer INTEGER NOT NULL DEFAULT 0);"
    "create index if not exists classHistoryByName on classHistory(name, id);";

// The columns CheckShape asks for. Since "create table if not exists" leaves an existing table as
// it is, this list is what shows that such a table has other columns; a column added above and
// used below belongs here too.
static const std::vector<TableShape> SHAPES = {
    {"classService", {"one", "bestUpdated"}},
    {"classBest", {"place", "name", "score"}},
    {"classHistoryRequests", {"name", "request", "asked"}},
    {"classHistoryAnswers", {"name", "request", "ok", "answered"}},
    {"classHistory",
     {"name", "gameStarted", "game", "practice", "lhs", "op", "rhs", "result", "numberRange", "outcome", "seconds",
      "ownSeconds", "sharedAnswer"}},
};

static const char* const BEST_UPDATED = "select bestUpdated from classService where one = 1;";
// Read in order of place, not of score, so the list appears in the order WriteBest was given.
static const char* const SELECT_BEST = "select name, score from classBest order by place limit 3;";
static const char* const INSERT_BEST = "insert into classBest(place, name, score) values(?1, ?2, ?3);";
static const char* const SET_UPDATED = "update classService set bestUpdated = ?1 where one = 1;";
static const char* const SELECT_REQUESTS =
    "select name, request from classHistoryRequests order by asked desc limit ?1;";
// The name is the primary key, so a new request replaces the child's earlier one and each child
// has at most one open.
static const char* const ASK =
    "insert or replace into classHistoryRequests(name, request, asked) values(?1, ?2, ?3);";
static const char* const SELECT_ANSWER = "select request, ok from classHistoryAnswers where name = ?1;";
static const char* const ANSWER =
    "insert or replace into classHistoryAnswers(name, request, ok, answered) values(?1, ?2, ?3, ?4);";
// Matches the request number as well as the name: if the child asked again in the meantime, the
// newer request stays open.
static const char* const DROP_REQUEST = "delete from classHistoryRequests where name = ?1 and request = ?2;";
static const char* const DROP_HISTORY = "delete from classHistory where name = ?1;";
static const char* const INSERT_HISTORY =
    "insert into classHistory(name, gameStarted, game, practice, lhs, op, rhs, result, numberRange, outcome,"
    " seconds, ownSeconds, sharedAnswer) values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13);";
// Histories beyond the names answered last go, with their answers.
static const char* const DROP_OLD_HISTORIES =
    "delete from classHistory where name not in"
    " (select name from classHistoryAnswers order by answered desc, rowid desc limit ?1);"
    "delete from classHistoryAnswers where name not in"
    " (select name from classHistoryAnswers order by answered desc, rowid desc limit ?1);";
// ReadHistory reads these columns by position: 3 is where the task's columns start, 10 is practice
// and 11 is where the answer's columns start. A change of order here has to be made there too.
static const char* const SELECT_HISTORY =
    "select name, gameStarted, game, lhs, op, rhs, result, numberRange, outcome, seconds, practice, ownSeconds,"
    " sharedAnswer from classHistory where name = ?1 order by id limit ?2;";
// The four deletes share the one bound name.
static const char* const FORGET_CHILD =
    "delete from classHistory where name = ?1;"
    "delete from classHistoryAnswers where name = ?1;"
    "delete from classHistoryRequests where name = ?1;"
    "delete from classBest where name = ?1;";
// The row of classService is kept and only set to 0, because SET_UPDATED is an update and would
// change nothing if the row were gone.
static const char* const CLEAR =
    "delete from classHistory; delete from classHistoryAnswers; delete from classHistoryRequests;"
    "delete from classBest; update classService set bestUpdated = 0;";

CClassCache::CClassCache(sqlite3* connection) : db(connection)
{
}

const std::vector<TableShape>& CClassCache::Shapes()
{
    return SHAPES;
}

// An error text set earlier is kept; otherwise the connection's latest message is taken, or a
// fixed text when there is no connection.
bool CClassCache::Fail()
{
    if (error.empty())
        error = db != nullptr ? sqlite3_errmsg(db) : "keine Datenbank";
    return false;
}

// Also the guard against a missing connection: the methods that call it first can use db freely
// afterwards.
bool CClassCache::CheckShape()
{
    error.clear();
    if (db == nullptr)
        return Fail();
    std::string problem;
    if (CheckTableShapes(db, SHAPES, problem) != SHAPE_OK)
    {
        error = problem;
        return false;
    }
    return true;
}

static SqlValue Text(const std::string& text)
{
    return SqlValue::Text(text);
}

static SqlValue Integer(long long value)
{
    return SqlValue::Integer(value);
}

static SqlValue Seconds(float seconds)
{
    return SqlValue::Seconds(seconds);
}

static int Bind(sqlite3_stmt* statement, const std::vector<SqlValue>& values)
{
    return BindValues(statement, values);
}

static int Run(sqlite3* db, const char* sql, const std::vector<SqlValue>& values)
{
    return RunStatements(db, sql, values);
}

// Runs work between begin immediate and commit; rolls back on failure.
template <typename Work>
static bool InTransaction(sqlite3* db, Work work)
{
    // Takes the write lock before work runs, so what work reads and writes cannot be changed by
    // another program in between.
    if (sqlite3_exec(db, "begin immediate;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // The commit runs only if work returned true; a failed commit falls through to the rollback
    // like failed work.
    if (work() && sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // SQLite ends the transaction by itself after some errors; a rollback then would only fail.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    return false;
}

// Can be run on a database that already has the tables: what exists is left alone, and "insert or
// ignore" keeps the stored bestUpdated. The shape is checked after the commit, so tables of
// another shape make it return false.
bool CClassCache::Prepare()
{
    error.clear();
    if (db == nullptr)
        return Fail();
    if (!InTransaction(db, [&] { return sqlite3_exec(db, CREATE_TABLES, nullptr, nullptr, nullptr) == SQLITE_OK; }))
        return Fail();
    return CheckShape();
}

bool CClassCache::Present(sqlite3* db, bool& present)
{
    return HasTable(db, "classService", present);
}

// The old list goes, the new one comes and the time is set in one transaction, so a reader cannot
// meet half a list or a new list with an old time. An empty rows is stored as an empty list that
// counts as up to date.
bool CClassCache::WriteBest(const std::vector<std::pair<std::string, int>>& rows, long long now)
{
    if (!CheckShape())
        return false;
    const bool written = InTransaction(db, [&] {
        if (Run(db, "delete from classBest;", {}) != SQLITE_OK)
            return false;
        // Places follow the order of rows, which must therefore come best first: three rows get 1,
        // 2 and 3, and ReadBest shows no more than these.
        long long place = 1;
        for (const auto& row : rows)
            if (Run(db, INSERT_BEST, {Integer(place++), Text(row.first), Integer(row.second)}) != SQLITE_OK)
                return false;
        return Run(db, SET_UPDATED, {Integer(now)}) == SQLITE_OK;
    });
    return written || Fail();
}

// Only the time is set to 0; the rows stay, but ReadBest takes a time of 0 as not known and does
// not read them.
bool CClassCache::ForgetBest()
{
    if (!CheckShape())
        return false;
    return Run(db, SET_UPDATED, {Integer(0)}) == SQLITE_OK || Fail();
}

// Adds to out without clearing it, the latest asked first. Rows that are sorted out count towards
// limit too, so fewer than limit can arrive even when more are waiting.
bool CClassCache::PendingRequests(std::size_t limit, std::vector<Request>& out)
{
    if (!CheckShape())
        return false;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, SELECT_REQUESTS, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = Bind(statement, {Integer(static_cast<long long>(limit))});
    // Rows the game cannot have written are gathered here and deleted after the select is
    // finalized, so the table does not change while it is being read.
    std::vector<Request> odd;
    if (result == SQLITE_OK)
    {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            Request request;
            const unsigned char* name = sqlite3_column_text(statement, 0);
            request.name = name != nullptr ? reinterpret_cast<const char*>(name) : "";
            request.request = sqlite3_column_int64(statement, 1);
            if (sqlite3_column_type(statement, 0) == SQLITE_TEXT && IsStoredName(request.name) &&
                sqlite3_column_type(statement, 1) == SQLITE_INTEGER)
                out.push_back(request);
            else
                odd.push_back(request);
        }
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE)
        return Fail();
    // The result is not looked at: a row that could not be deleted is simply met again by a later
    // call, and the good requests are still returned.
    for (const Request& request : odd)
        Run(db, DROP_REQUEST, {Text(request.name), Integer(request.request)});
    return true;
}

// With ok false the child's earlier history stays as it was, and only the answer is noted and the
// request closed. With ok true the rows replace the earlier history completely, even when rows is
// empty.
bool CClassCache::WriteHistory(const Request& request, bool ok, const std::vector<RecordedOutcome>& rows,
                               long long now)
{
    if (!CheckShape())
        return false;
    const bool written = InTransaction(db, [&] {
        if (ok && Run(db, DROP_HISTORY, {Text(request.name)}) != SQLITE_OK)
            return false;
        if (ok)
        {
            sqlite3_stmt* statement = nullptr;
            int result = sqlite3_prepare_v2(db, INSERT_HISTORY, -1, &statement, nullptr);
            // Rows beyond MAX_HISTORY_ROWS are left out from the end, so the first ones given are
            // those that are kept.
            for (std::size_t i = 0; result == SQLITE_OK && i < rows.size() && i < MAX_HISTORY_ROWS; ++i)
            {
                const RecordedOutcome& row = rows[i];
                // The operator is a single character; the zero after it makes it a C string that
                // can be bound as text.
                const char op[2] = {row.task.op, '\0'};
                // The values stand in the order of ?1 to ?13 in INSERT_HISTORY. A task that was
                // not answered gets -1 in place of its seconds.
                result = Bind(statement, {Text(request.name), Integer(row.gameStarted), Integer(row.game),
                                          Integer(row.practice ? 1 : 0), Integer(row.task.lhs), Text(op),
                                          Integer(row.task.rhs), Integer(row.task.result), Integer(row.task.range),
                                          Text(OutcomeName(row.task.kind)),
                                          row.task.kind == OUTCOME_ANSWERED ? Seconds(row.task.seconds)
                                                                            : Seconds(-1.0f),
                                          Seconds(row.task.ownSeconds), Integer(row.task.sharedAnswer ? 1 : 0)});
                // SQLITE_DONE is turned into SQLITE_OK, which the loop condition needs to go on to
                // the next row.
                if (result == SQLITE_OK)
                    result = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
            }
            sqlite3_finalize(statement);
            if (result != SQLITE_OK)
                return false;
        }
        // The answer has to be written before DROP_OLD_HISTORIES, which keeps only names found
        // among the latest answers; otherwise a child's first history would be deleted right after
        // it was stored. Replacing an answer gives it a new rowid, so of two answers with the same
        // time the one written later counts as newer.
        return Run(db, ANSWER, {Text(request.name), Integer(request.request), Integer(ok ? 1 : 0), Integer(now)}) ==
                   SQLITE_OK &&
               Run(db, DROP_REQUEST, {Text(request.name), Integer(request.request)}) == SQLITE_OK &&
               Run(db, DROP_OLD_HISTORIES, {Integer(static_cast<long long>(KEPT_HISTORIES))}) == SQLITE_OK;
    });
    return written || Fail();
}

// Removing a child from the best list can leave a gap, such as places 1 and 3; ReadBest only sorts
// by place, so the others move up.
bool CClassCache::ForgetChild(const std::string& name)
{
    if (!CheckShape())
        return false;
    return InTransaction(db, [&] { return Run(db, FORGET_CHILD, {Text(name)}) == SQLITE_OK; }) || Fail();
}

bool CClassCache::Clear()
{
    if (!CheckShape())
        return false;
    return InTransaction(db, [&] { return Run(db, CLEAR, {}) == SQLITE_OK; }) || Fail();
}

// The return value tells whether the reading worked, valid whether there is a list to show; true
// with valid false means the caller should use its own. The time may differ from now by
// maxAgeSeconds either way: with now 1000 and 60 seconds, 940 to 1060 are accepted and 939 and
// 1061 are not.
bool CClassCache::ReadBest(long long now, long long maxAgeSeconds, std::vector<HighscoreRow>& rows, bool& valid)
{
    valid = false;
    rows.clear();
    if (!CheckShape())
        return false;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, BEST_UPDATED, -1, &statement, nullptr);
    // Stays 0 when the row is missing or holds something other than an integer, and 0 counts as
    // not known below.
    long long updated = 0;
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    if (result == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
        updated = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return Fail();
    // Not known now, too old, or from a clock far ahead: this machine's own.
    if (updated <= 0 || updated + maxAgeSeconds < now || updated > now + maxAgeSeconds)
        return true;

    statement = nullptr;
    result = sqlite3_prepare_v2(db, SELECT_BEST, -1, &statement, nullptr);
    if (result == SQLITE_OK)
    {
        // The limit of 3 applies before the checks in this loop, so a row that is skipped is not
        // replaced by the fourth.
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            const std::string name = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            const long long points = sqlite3_column_int64(statement, 1);
            // Only what the game can have stored, in the form of the local panel.
            if (sqlite3_column_type(statement, 0) != SQLITE_TEXT || !IsStoredName(name) ||
                sqlite3_column_type(statement, 1) != SQLITE_INTEGER || points < 0 || points > 2147483647LL)
                continue;
            // Room for 19 bytes and the closing zero; snprintf cuts a longer name off.
            char shownName[20];
            char shownPoints[20];
            std::snprintf(shownName, sizeof(shownName), "%s", name.c_str());
            // Filled up with zeros to seven digits: 1250 becomes ":   0001250". The largest number
            // let through has ten digits and still fits, and the range check above makes the cast
            // to int exact.
            std::snprintf(shownPoints, sizeof(shownPoints), ":   %07d", static_cast<int>(points));
            rows.push_back(HighscoreRow{shownName, shownPoints});
        }
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE)
    {
        // Rows read before the error are dropped, so a caller never gets part of a list.
        rows.clear();
        return Fail();
    }
    valid = true;
    return true;
}

// The time given as now decides the order in which PendingRequests hands requests out, while
// request is the number ReadAnswer later compares.
bool CClassCache::Ask(const std::string& name, long long request, long long now)
{
    if (!CheckShape())
        return false;
    return Run(db, ASK, {Text(name), Integer(request), Integer(now)}) == SQLITE_OK || Fail();
}

bool CClassCache::ReadAnswer(const std::string& name, long long request, bool& answered, bool& ok)
{
    answered = false;
    ok = false;
    if (!CheckShape())
        return false;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, SELECT_ANSWER, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = Bind(statement, {Text(name)});
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
    {
        // An answer to an earlier request does not count: with 7 stored and 8 asked for, answered
        // stays false and the caller goes on waiting.
        answered = sqlite3_column_int64(statement, 0) == request;
        ok = answered && sqlite3_column_int64(statement, 1) == 1;
        // The name is the primary key, so there is no second row to step to. Without a row the
        // step already gave SQLITE_DONE, which is a success with answered false.
        result = SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}

// Adds to out without clearing it, in the order WriteHistory stored the rows. When there are more
// than limit, the first ones are returned, not the latest.
bool CClassCache::ReadHistory(const std::string& name, std::size_t limit, std::vector<RecordedOutcome>& out)
{
    if (!CheckShape())
        return false;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, SELECT_HISTORY, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = Bind(statement, {Text(name), Integer(static_cast<long long>(limit))});
    if (result == SQLITE_OK)
    {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            RecordedOutcome row;
            const unsigned char* text = sqlite3_column_text(statement, 0);
            row.name = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            // A row with values of the wrong type is skipped and the reading goes on, so one bad
            // row does not cost the child the whole history.
            if (row.name != name || sqlite3_column_type(statement, 1) != SQLITE_INTEGER ||
                sqlite3_column_type(statement, 2) != SQLITE_INTEGER || !ReadTaskColumns(statement, 3, row.task))
                continue;
            row.gameStarted = sqlite3_column_int64(statement, 1);
            row.game = sqlite3_column_int64(statement, 2);
            // Anything but an integer other than 0 counts as not practice; the row is kept all the
            // same.
            row.practice =
                sqlite3_column_type(statement, 10) == SQLITE_INTEGER && sqlite3_column_int64(statement, 10) != 0;
            ReadAnswerColumns(statement, 11, row.task);
            out.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}
