// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CDBConnection.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "scores/CStatementDeadline.h"
#include "scores/CheckDatabaseShape.h"
#include "scores/LearningRecordSchema.h"
#include "scores/OpenUntrustedDatabase.h"
#include "scores/ReadRecordedOutcomes.h"
#include "scores/SanitizeName.h"
#include "scores/WriteGameRecord.h"
#include "shell/PlainTerminalText.h"
#include "shell/ShowError.h"

static const char* const CREATE_TABLE =
    "create table if not exists scores\t\t(  id INTEGER PRIMARY KEY,\t\t"
    "name TEXT,\t\tscore INTEGER DEFAULT 0\t\t)";
static const char* const INSERT_SCORE = "insert into scores(name,score) values(?,?);";
static const char* const SELECT_BEST = "select name, score from scores order by score desc limit 3;";

// SQLite's busy handler: hands the call to the connection.
static int WaitForOtherCopy(void* user, int attempts)
{
    (void)attempts;
    return static_cast<CDBConnection*>(user)->OnBusy();
}

CDBConnection::CDBConnection()
    : db(nullptr), queryBusy(false), queryGaveUp(false), readDeadlineMs(READ_DEADLINE_MS), waitWhenBusy(false),
      waitUntil(), tablesPending(false)
{
}

// Opening and writes wait while another copy of the game holds the file, in
// even steps of a millisecond, up to BUSY_TIMEOUT_MS in all. SQLite's own
// busy timeout backs off to steps of 100 ms, and a copy that writes again
// and again can then keep the file to itself until the time is up. The
// start page's reads never wait.
int CDBConnection::OnBusy()
{
    if (!waitWhenBusy || DeadlineClockNow() >= waitUntil)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

void CDBConnection::WaitWhenBusy(bool wait)
{
    waitWhenBusy = wait;
    if (wait)
        waitUntil = DeadlineClockNow() + std::chrono::milliseconds(BUSY_TIMEOUT_MS);
}

CDBConnection::~CDBConnection()
{
    if (db != nullptr)
    {
        sqlite3_close(db);
        db = nullptr;
    }
}

void CDBConnection::Report(const char* sqliteMessage, const char* reason)
{
    char message[ERROR_BUFFER_SIZE];
    SDL_snprintf(message, sizeof(message), "Datenbankfehler: %s",
                 sqliteMessage != nullptr ? sqliteMessage : "");
    LogError(reason, message);
}

void CDBConnection::SetUnavailableRow()
{
    rows.clear();
    rows.push_back(HighscoreRow{"Keine Highscore Anzeige!", "Fehler"});
}

bool CDBConnection::Open(const char* path)
{
    if (OpenUntrustedDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db) != SQLITE_OK)
    {
        Report(sqlite3_errmsg(db), "SQLite Datenbankfehler");
        if (sqlite3_close(db) == SQLITE_OK)
            db = nullptr;
        return false;
    }

    // Opening comes before the first frame of the start page, which must
    // draw and take letters at once: it never waits for another program
    // holding the file. Tables it could not make and check now are made and
    // checked at the file's next use, when the file is free (the start
    // page's panel asks again every half second).
    if (sqlite3_busy_handler(db, WaitForOtherCopy, this) != SQLITE_OK)
        Report(sqlite3_errmsg(db), "SQLite Datenbankfehler");
    WaitWhenBusy(false);
    CreateTables(true, readDeadlineMs);
    return db != nullptr;
}

int CDBConnection::CreateTables(bool reportFailure, int deadlineMs)
{
    int result = SQLITE_OK;
    ShapeCheck shape = SHAPE_OK;
    std::string problem;
    {
        CStatementDeadline deadline(db, deadlineMs);
        char* error = nullptr;
        result = sqlite3_exec(db, CREATE_TABLE, nullptr, nullptr, &error);
        tablesPending = IsBusy(result);
        if (result != SQLITE_OK && !tablesPending && reportFailure)
            Report(error != nullptr ? error : sqlite3_errmsg(db), "Kann Datenbanktabelle nicht anlegen");
        sqlite3_free(error);
        if (result != SQLITE_OK)
            return result;

        // The learning record's tables; a file that cannot take them
        // (read-only) still keeps its scores, and storing a record says so
        // when it comes. Files from before practice mode and the child's
        // own answer time get their columns.
        result = sqlite3_exec(db, LEARNING_RECORD_SCHEMA, nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            result = AddMissingColumns(db);
        tablesPending = IsBusy(result);
        if (tablesPending)
            return result;

        // Whatever the tables are now, they must be the game's own. While
        // another program holds the file, they are checked at its next use.
        shape = CheckDatabaseShape(db, problem);
        tablesPending = shape == SHAPE_BUSY;
        if (tablesPending)
            return SQLITE_BUSY;
    }
    if (shape != SHAPE_OK)
    {
        Report(problem.c_str(), "SQLite Datenbankfehler");
        sqlite3_close(db);
        db = nullptr;
        return SQLITE_ERROR;
    }
    return result;
}

bool CDBConnection::InsertScore(std::string name, int score)
{
    if (db == nullptr)
        return false;

    // The tables are made and checked first; a file that is not the game's
    // was reported and closed there, one still held is reported here.
    WaitWhenBusy(true);
    if (tablesPending && CreateTables(true, BUSY_TIMEOUT_MS) != SQLITE_OK && (db == nullptr || tablesPending))
    {
        if (db != nullptr)
            Report(sqlite3_errstr(SQLITE_BUSY), "Kann Highscore nicht schreiben");
        WaitWhenBusy(false);
        return false;
    }
    CStatementDeadline deadline(db, BUSY_TIMEOUT_MS);

    // The values are bound, never pasted into the statement text.
    const std::string stored = SanitizeName(name);
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, INSERT_SCORE, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, stored.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 2, score);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    const bool stored_ok = result == SQLITE_DONE;
    if (!stored_ok)
        Report(sqlite3_errmsg(db), "Kann Highscore nicht schreiben");
    sqlite3_finalize(statement);
    WaitWhenBusy(false);
    return stored_ok;
}

static int CollectRow(void* user, int columns, char** values, char** names)
{
    (void)names;
    if (columns != 2)
        return 0;
    CDBConnection* connection = static_cast<CDBConnection*>(user);

    char name[20];
    char points[20];
    SDL_snprintf(name, sizeof(name), "%s", values[0] != nullptr ? values[0] : "");
    SDL_snprintf(points, sizeof(points), ":   %07d", values[1] != nullptr ? std::atoi(values[1]) : 0);
    connection->rows.push_back(HighscoreRow{name, points});
    return 0;
}

std::vector<HighscoreRow> CDBConnection::QueryHighscores()
{
    rows.clear();
    queryBusy = false;
    queryGaveUp = false;
    if (db == nullptr)
    {
        SetUnavailableRow();
        return rows;
    }

    // Tables that could not be made and checked at opening are tried again
    // first; a file that is not the game's is closed there. While another
    // program holds the file, the caller keeps what it showed and asks again
    // a little later; nothing waits.
    if (tablesPending && CreateTables(true, readDeadlineMs) != SQLITE_OK && (db == nullptr || tablesPending))
    {
        queryBusy = db != nullptr;
        SetUnavailableRow();
        return rows;
    }
    CStatementDeadline deadline(db, readDeadlineMs);

    char* error = nullptr;
    const int result = sqlite3_exec(db, SELECT_BEST, CollectRow, this, &error);
    if (deadline.Expired())
    {
        // Whatever holds the query up will still be there in a moment.
        queryGaveUp = true;
        Report(error != nullptr ? error : sqlite3_errmsg(db), "Kann Highscore nicht ermitteln");
        sqlite3_free(error);
        SetUnavailableRow();
    }
    else if (IsBusy(result))
    {
        queryBusy = true;
        sqlite3_free(error);
        SetUnavailableRow();
    }
    else if (result != SQLITE_OK)
    {
        Report(error != nullptr ? error : sqlite3_errmsg(db), "Kann Highscore nicht ermitteln");
        sqlite3_free(error);
        SetUnavailableRow();
    }
    return rows;
}

bool CDBConnection::StoreRecord(const GameRecord& record)
{
    if (db == nullptr)
        return false;

    WaitWhenBusy(true);
    const bool stored = WriteRecord(record);
    WaitWhenBusy(false);
    if (!stored && db == nullptr)
        return false;
    if (!stored)
    {
        // One line: the score above was stored (or reported) on its own.
        std::fprintf(stderr, "Lernstand nicht gespeichert: %s\n", PlainTerminalText(sqlite3_errmsg(db)).c_str());
        std::fflush(stderr);
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    }
    return stored;
}

// Runs a statement that returns no rows; false on any failure.
static bool Execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CDBConnection::WriteRecord(const GameRecord& record)
{
    if (tablesPending && CreateTables(true, BUSY_TIMEOUT_MS) != SQLITE_OK)
        return false;
    CStatementDeadline deadline(db, BUSY_TIMEOUT_MS);
    return Execute(db, "begin immediate;") && WriteGameRecord(db, record) && Execute(db, "commit;");
}

bool CDBConnection::ReadHistory(const std::string& name, std::vector<RecordedOutcome>& out)
{
    out.clear();
    if (db == nullptr)
        return false;
    // Tables still missing are made first; a file without them has no
    // history either. The read never waits: a frame starts the game.
    if (tablesPending && CreateTables(false, readDeadlineMs) != SQLITE_OK)
        return false;
    OutcomeLimits limits;
    limits.maxChildren = 1;
    limits.maxOutcomes = MAX_HISTORY_OUTCOMES;
    CStatementDeadline deadline(db, readDeadlineMs);
    const int result = ReadRecordedOutcomes(db, SanitizeName(name), limits, out);
    if (result != SQLITE_DONE)
    {
        std::fprintf(stderr, "Lernstand nicht gelesen: %s\n", PlainTerminalText(sqlite3_errmsg(db)).c_str());
        std::fflush(stderr);
        out.clear();
        return false;
    }
    return true;
}
