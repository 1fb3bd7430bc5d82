// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CLearningRecordReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <cmath>
#include <cstring>

#include "scores/CStatementDeadline.h"
#include "scores/CheckDatabaseShape.h"
#include "scores/OpenUntrustedDatabase.h"
#include "scores/SanitizeName.h"

static const char* const CHECK_DATABASE = "select count(*) from sqlite_master;";
static const char* const HAS_TABLE =
    "select count(*) from sqlite_master where type = 'table' and name = ?;";
// Names sort without regard to case first, so that "anna" and "Anna" stand
// together; the exact name then keeps each child's rows in one run.
static const char* const SELECT_OUTCOMES =
    "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange,"
    " o.outcome, o.seconds"
    " from outcomes o join games g on g.id = o.game"
    " order by g.name collate nocase, g.name, g.started, g.id, o.id;";
static const char* const SELECT_OUTCOMES_OF =
    "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange,"
    " o.outcome, o.seconds"
    " from outcomes o join games g on g.id = o.game"
    " where g.name = ?"
    " order by g.started, g.id, o.id;";
static const char* const SELECT_SCORES = "select name, score from scores;";

CLearningRecordReader::~CLearningRecordReader()
{
    if (db != nullptr)
    {
        sqlite3_close(db);
        db = nullptr;
    }
}

CLearningRecordReader::ReadStatus CLearningRecordReader::Fail(const std::string& what)
{
    error = what;
    return READ_FAILED;
}

CLearningRecordReader::ReadStatus CLearningRecordReader::FailRead(const std::string& what, bool expired)
{
    if (expired)
        return Fail(what + ": das Lesen hat länger als " + std::to_string(READ_DEADLINE_MS / 1000) +
                    " Sekunden gedauert und wurde abgebrochen.");
    return Fail(what + ": " + sqlite3_errmsg(db));
}

CLearningRecordReader::ReadStatus CLearningRecordReader::Open(const std::string& file)
{
    path = file;
    error.clear();

    // Told apart before SQLite sees the file, so that each gets its own words.
    struct stat info;
    if (lstat(file.c_str(), &info) != 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return Fail("Die Datenbank " + file +
                        " gibt es nicht. Wurde Ombrelux auf diesem Rechner schon gespielt?");
        return Fail("Die Datenbank " + file + " kann nicht gelesen werden: " + std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode))
        return Fail(file + " ist ein Verweis (Link). Ombrelux liest seine Datenbank nur direkt, "
                           "nie über einen Verweis.");
    if (!S_ISREG(info.st_mode))
        return Fail(file + " ist keine Datei, also keine Datenbank von Ombrelux.");
    if (access(file.c_str(), R_OK) != 0)
        return Fail("Die Datenbank " + file + " kann nicht gelesen werden: " + std::strerror(errno));

    const int opened = OpenUntrustedDatabase(file.c_str(), SQLITE_OPEN_READONLY, &db);
    if (opened != SQLITE_OK)
    {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "kein Speicher";
        sqlite3_close(db);
        db = nullptr;
        if (opened == SQLITE_CANTOPEN_SYMLINK)
            return Fail("Ein Ordner auf dem Weg zu " + file +
                        " ist ein Verweis (Link). Ombrelux liest seine Datenbank nur direkt, nie über einen Verweis.");
        return Fail("Die Datenbank " + file + " kann nicht geöffnet werden: " + reason);
    }
    // A game may be storing its outcomes at this moment.
    if (sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS) != SQLITE_OK)
        return Fail("Die Datenbank " + file + " kann nicht geöffnet werden: " + sqlite3_errmsg(db));

    // SQLite reads the file only at the first statement: this one tells a
    // database from any other file.
    CStatementDeadline deadline(db, READ_DEADLINE_MS);
    const int result = sqlite3_exec(db, CHECK_DATABASE, nullptr, nullptr, nullptr);
    if (result == SQLITE_NOTADB)
        return Fail(file + " ist keine Datenbank von Ombrelux (keine SQLite-Datei).");
    if (result != SQLITE_OK)
        return FailRead("Die Datenbank " + file + " kann nicht gelesen werden", deadline.Expired());
    std::string problem;
    if (!CheckDatabaseShape(db, problem))
    {
        if (deadline.Expired())
            return FailRead("Die Datenbank " + file + " kann nicht gelesen werden", true);
        return Fail(file + " ist keine Datenbank, wie Ombrelux sie anlegt: " + problem + ".");
    }
    return READ_OK;
}

bool CLearningRecordReader::HasTable(const char* table, bool& has)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, HAS_TABLE, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    const bool ok = result == SQLITE_ROW;
    if (ok)
        has = sqlite3_column_int(statement, 0) > 0;
    sqlite3_finalize(statement);
    return ok;
}

// True for a name the game can have stored: at most MAX_NAME_BYTES of the
// characters SanitizeName keeps.
static bool IsStoredName(const unsigned char* text, int bytes)
{
    if (text == nullptr || bytes <= 0 || bytes > static_cast<int>(MAX_NAME_BYTES))
        return false;
    const std::string name(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
    return SanitizeName(name) == name;
}

// True for a task the game can have put on an apple: both numbers of a
// product, or divisor and quotient, from 1 to the range in force.
static bool IsGameTask(const TaskOutcome& task)
{
    if (task.range != 10 && task.range != 20 && task.range != 99)
        return false;
    const int first = task.op == 'x' ? task.lhs : task.result;
    if (first < 1 || first > task.range || task.rhs < 1 || task.rhs > task.range)
        return false;
    return task.op == 'x' ? task.result == task.lhs * task.rhs : task.lhs == task.rhs * task.result;
}

// Takes one result row of the outcomes query into row; false for a row the
// game cannot have written (it is then left out rather than guessed at).
static bool TakeRow(sqlite3_stmt* statement, RecordedOutcome& row)
{
    for (int column : {1, 2, 3, 5, 6, 7})
        if (sqlite3_column_type(statement, column) != SQLITE_INTEGER)
            return false;
    for (int column : {0, 4, 8})
        if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
            return false;
    const unsigned char* name = sqlite3_column_text(statement, 0);
    if (!IsStoredName(name, sqlite3_column_bytes(statement, 0)))
        return false;
    const int kind = OutcomeKind(reinterpret_cast<const char*>(sqlite3_column_text(statement, 8)));
    const unsigned char* op = sqlite3_column_text(statement, 4);
    if (kind < 0 || op == nullptr || (op[0] != 'x' && op[0] != ':') || op[1] != '\0')
        return false;

    row.name.assign(reinterpret_cast<const char*>(name), static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    row.gameStarted = sqlite3_column_int64(statement, 1);
    row.game = sqlite3_column_int64(statement, 2);
    const sqlite3_int64 numbers[4] = {sqlite3_column_int64(statement, 3), sqlite3_column_int64(statement, 5),
                                      sqlite3_column_int64(statement, 6), sqlite3_column_int64(statement, 7)};
    for (sqlite3_int64 number : numbers)
        if (number < 0 || number > 99 * 99)
            return false;
    row.task.lhs = static_cast<int>(numbers[0]);
    row.task.op = static_cast<char>(op[0]);
    row.task.rhs = static_cast<int>(numbers[1]);
    row.task.result = static_cast<int>(numbers[2]);
    row.task.range = static_cast<int>(numbers[3]);
    row.task.kind = kind;
    if (!IsGameTask(row.task))
        return false;
    // Seconds the game cannot have measured count as unknown.
    const int secondsType = sqlite3_column_type(statement, 9);
    const double seconds = secondsType == SQLITE_INTEGER || secondsType == SQLITE_FLOAT
                               ? sqlite3_column_double(statement, 9)
                               : -1.0;
    row.task.seconds = std::isfinite(seconds) && seconds >= 0.0 && seconds < 86400.0 ? static_cast<float>(seconds)
                                                                                      : -1.0f;
    return true;
}

CLearningRecordReader::ReadStatus CLearningRecordReader::ReadOutcomes(std::vector<RecordedOutcome>& out,
                                                                      const std::string& name)
{
    if (db == nullptr)
        return Fail("Die Datenbank ist nicht geöffnet.");

    bool hasGames = false;
    bool hasOutcomes = false;
    if (!HasTable("games", hasGames) || !HasTable("outcomes", hasOutcomes))
        return Fail("Die Datenbank " + path + " kann nicht gelesen werden: " + sqlite3_errmsg(db));
    if (!hasGames || !hasOutcomes)
        return READ_NO_RECORD;

    sqlite3_stmt* statement = nullptr;
    childrenLeftOut = 0;
    int result = sqlite3_prepare_v2(db, name.empty() ? SELECT_OUTCOMES : SELECT_OUTCOMES_OF, -1, &statement,
                                    nullptr);
    if (result == SQLITE_OK && !name.empty())
        result = sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (result != SQLITE_OK)
    {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    // The children already taken, and whether the outcomes of the child
    // being read still fit.
    std::size_t children = 0;
    std::size_t childStart = out.size();
    std::size_t taken = 0;
    bool full = false;
    std::string lastName;
    CStatementDeadline deadline(db, READ_DEADLINE_MS);
    while (statement != nullptr && (result = sqlite3_step(statement)) == SQLITE_ROW)
    {
        RecordedOutcome row;
        if (!TakeRow(statement, row))
            continue;
        if (row.name != lastName)
        {
            lastName = row.name;
            if (!full && children < maxChildren)
            {
                ++children;
                childStart = out.size();
            }
            else
            {
                full = true;
                ++childrenLeftOut;
            }
        }
        if (full)
            continue;
        if (taken >= maxOutcomes)
        {
            // A child is shown whole or not at all.
            taken -= out.size() - childStart;
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(childStart), out.end());
            --children;
            ++childrenLeftOut;
            full = true;
            continue;
        }
        out.push_back(std::move(row));
        ++taken;
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE)
        return FailRead("Der Lernstand in " + path + " kann nicht gelesen werden", deadline.Expired());
    return READ_OK;
}

CLearningRecordReader::ReadStatus CLearningRecordReader::ReadBestScores(const std::vector<std::string>& names,
                                                                        int limit,
                                                                        std::map<std::string, std::vector<int>>& out)
{
    if (db == nullptr)
        return Fail("Die Datenbank ist nicht geöffnet.");
    bool hasScores = false;
    if (!HasTable("scores", hasScores))
        return Fail("Die Datenbank " + path + " kann nicht gelesen werden: " + sqlite3_errmsg(db));
    if (!hasScores)
        return READ_OK;

    // One pass over the table: the file has no index on the name, and a
    // query per child would walk the whole table once for each.
    std::map<std::string, std::vector<int>> best;
    for (const std::string& name : names)
        best[name];
    CStatementDeadline deadline(db, READ_DEADLINE_MS);
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, SELECT_SCORES, -1, &statement, nullptr);
    while (result == SQLITE_OK || result == SQLITE_ROW)
    {
        result = sqlite3_step(statement);
        if (result != SQLITE_ROW || sqlite3_column_type(statement, 0) != SQLITE_TEXT ||
            sqlite3_column_type(statement, 1) != SQLITE_INTEGER)
            continue;
        const int bytes = sqlite3_column_bytes(statement, 0);
        if (bytes > static_cast<int>(MAX_NAME_BYTES))
            continue;
        const auto found = best.find(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                                 static_cast<std::size_t>(bytes)));
        const sqlite3_int64 score = sqlite3_column_int64(statement, 1);
        if (found == best.end() || score < INT_MIN || score > INT_MAX)
            continue;
        // The child's best limit scores, best first.
        std::vector<int>& scores = found->second;
        scores.insert(std::upper_bound(scores.begin(), scores.end(), static_cast<int>(score), std::greater<int>()),
                      static_cast<int>(score));
        if (scores.size() > static_cast<std::size_t>(std::max(limit, 0)))
            scores.pop_back();
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE)
        return FailRead("Die Bestenliste in " + path + " kann nicht gelesen werden", deadline.Expired());
    for (auto& entry : best)
        out[entry.first] = std::move(entry.second);
    return READ_OK;
}
