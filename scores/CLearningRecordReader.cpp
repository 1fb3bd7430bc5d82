// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CLearningRecordReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scores/ReadRecordedOutcomes.h"

static const char* const CHECK_DATABASE = "select count(*) from sqlite_master;";
static const char* const HAS_TABLE =
    "select count(*) from sqlite_master where type = 'table' and name = ?;";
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

    const int result = ReadRecordedOutcomes(db, name, out);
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
