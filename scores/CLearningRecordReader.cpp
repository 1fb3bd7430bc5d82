// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CLearningRecordReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
static const char* const SELECT_BEST =
    "select score from scores where name = ? order by score desc limit ?;";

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

CLearningRecordReader::ReadStatus CLearningRecordReader::Open(const std::string& file)
{
    path = file;
    error.clear();

    // Told apart before SQLite sees the file, so that each gets its own words.
    struct stat info;
    if (stat(file.c_str(), &info) != 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return Fail("Die Datenbank " + file +
                        " gibt es nicht. Wurde Ombrelux auf diesem Rechner schon gespielt?");
        return Fail("Die Datenbank " + file + " kann nicht gelesen werden: " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode))
        return Fail(file + " ist keine Datei, also keine Datenbank von Ombrelux.");
    if (access(file.c_str(), R_OK) != 0)
        return Fail("Die Datenbank " + file + " kann nicht gelesen werden: " + std::strerror(errno));

    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "kein Speicher";
        sqlite3_close(db);
        db = nullptr;
        return Fail("Die Datenbank " + file + " kann nicht geöffnet werden: " + reason);
    }
    // A game may be storing its outcomes at this moment.
    if (sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS) != SQLITE_OK)
        return Fail("Die Datenbank " + file + " kann nicht geöffnet werden: " + sqlite3_errmsg(db));

    // SQLite reads the file only at the first statement: this one tells a
    // database from any other file.
    const int result = sqlite3_exec(db, CHECK_DATABASE, nullptr, nullptr, nullptr);
    if (result == SQLITE_NOTADB)
        return Fail(file + " ist keine Datenbank von Ombrelux (keine SQLite-Datei).");
    if (result != SQLITE_OK)
        return Fail("Die Datenbank " + file + " kann nicht gelesen werden: " + sqlite3_errmsg(db));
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
    int result = sqlite3_prepare_v2(db, name.empty() ? SELECT_OUTCOMES : SELECT_OUTCOMES_OF, -1, &statement,
                                    nullptr);
    if (result == SQLITE_OK && !name.empty())
        result = sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
    {
        // Each child's name is kept once and shared by the rows that follow.
        std::string lastName;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            const int kind = OutcomeKind(reinterpret_cast<const char*>(sqlite3_column_text(statement, 8)));
            const unsigned char* op = sqlite3_column_text(statement, 4);
            // A row the game cannot have written (an unknown ending or
            // operation) is left out rather than guessed at.
            if (kind < 0 || op == nullptr || (op[0] != 'x' && op[0] != ':') || op[1] != '\0')
                continue;

            RecordedOutcome row;
            const unsigned char* rowName = sqlite3_column_text(statement, 0);
            if (rowName != nullptr && lastName != reinterpret_cast<const char*>(rowName))
                lastName = reinterpret_cast<const char*>(rowName);
            row.name = lastName;
            row.gameStarted = sqlite3_column_int64(statement, 1);
            row.game = sqlite3_column_int64(statement, 2);
            row.task.lhs = sqlite3_column_int(statement, 3);
            row.task.op = static_cast<char>(op[0]);
            row.task.rhs = sqlite3_column_int(statement, 5);
            row.task.result = sqlite3_column_int(statement, 6);
            row.task.range = sqlite3_column_int(statement, 7);
            row.task.kind = kind;
            row.task.seconds = sqlite3_column_type(statement, 9) == SQLITE_NULL
                                   ? -1.0f
                                   : static_cast<float>(sqlite3_column_double(statement, 9));
            out.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE)
        return Fail("Der Lernstand in " + path + " kann nicht gelesen werden: " + sqlite3_errmsg(db));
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

    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, SELECT_BEST, -1, &statement, nullptr);
    for (const std::string& name : names)
    {
        if (result == SQLITE_OK)
            result = sqlite3_reset(statement);
        if (result == SQLITE_OK)
            result = sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (result == SQLITE_OK)
            result = sqlite3_bind_int(statement, 2, limit);
        if (result != SQLITE_OK)
            break;
        std::vector<int>& scores = out[name];
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
            scores.push_back(sqlite3_column_int(statement, 0));
        if (result != SQLITE_DONE)
            break;
        result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_OK)
        return Fail("Die Bestenliste in " + path + " kann nicht gelesen werden: " + sqlite3_errmsg(db));
    return READ_OK;
}
