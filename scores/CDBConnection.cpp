// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CDBConnection.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "scores/SanitizeName.h"
#include "shell/ShowError.h"

static const char* const CREATE_TABLE =
    "create table if not exists scores\t\t(  id INTEGER PRIMARY KEY,\t\t"
    "name TEXT,\t\tscore INTEGER DEFAULT 0\t\t)";
static const char* const INSERT_SCORE = "insert into scores(name,score) values(?,?);";
static const char* const SELECT_BEST = "select name, score from scores order by score desc limit 3;";

// Waits while another copy of the game holds the file, in even steps of a
// millisecond, up to BUSY_TIMEOUT_MS in all. SQLite's own busy timeout backs
// off to steps of 100 ms, and a copy that writes again and again can then keep
// the file to itself until the time is up.
static int WaitForOtherCopy(void* user, int attempts)
{
    (void)user;
    static std::chrono::steady_clock::time_point since;
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0)
        since = now;
    else if (now - since >= std::chrono::milliseconds(CDBConnection::BUSY_TIMEOUT_MS))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

CDBConnection::CDBConnection() : db(nullptr)
{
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
    if (sqlite3_open(path, &db) != SQLITE_OK)
    {
        Report(sqlite3_errmsg(db), "SQLite Datenbankfehler");
        if (sqlite3_close(db) == SQLITE_OK)
            db = nullptr;
        return false;
    }

    // Another copy of the game may be writing the shared file right now.
    sqlite3_busy_handler(db, WaitForOtherCopy, nullptr);

    char* error = nullptr;
    if (sqlite3_exec(db, CREATE_TABLE, nullptr, nullptr, &error) != SQLITE_OK)
    {
        Report(error != nullptr ? error : sqlite3_errmsg(db), "Kann Datenbanktabelle nicht anlegen");
        sqlite3_free(error);
    }
    return true;
}

bool CDBConnection::InsertScore(std::string name, int score)
{
    if (db == nullptr)
        return false;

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
    if (db == nullptr)
    {
        SetUnavailableRow();
        return rows;
    }

    char* error = nullptr;
    if (sqlite3_exec(db, SELECT_BEST, CollectRow, this, &error) != SQLITE_OK)
    {
        Report(error != nullptr ? error : sqlite3_errmsg(db), "Kann Highscore nicht ermitteln");
        sqlite3_free(error);
        SetUnavailableRow();
    }
    return rows;
}
