// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CAdminFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "scores/CClassCache.h"
#include "scores/CStatementDeadline.h"
#include "scores/CheckDatabaseShape.h"
#include "scores/HasTable.h"
#include "scores/OpenUntrustedDatabase.h"

// Opens the scores database, checks its tables and runs the caller's work on it in steps of
// limited length. Step clears the error text and the busy flag, sets waitUntil and starts the
// deadline; while another program holds a lock, SQLite calls this function, which asks OnBusy
// whether to go on waiting. Transaction is a Step with begin, commit and rollback around the work.
// Work must not start another Step, which would clear the error and restart the wait.
static int WaitForOtherProgram(void* user, int attempts)
{
    (void)attempts;
    return static_cast<CAdminFile*>(user)->OnBusy();
}

// Table names are the same whatever their case (ASCII).
static std::string Lower(std::string name)
{
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

CAdminFile::~CAdminFile()
{
    Close();
}

void CAdminFile::Close()
{
    if (db != nullptr)
    {
        sqlite3_close(db);
        db = nullptr;
    }
}

// In even steps of a millisecond, as the game's writes wait: a program that
// writes again and again cannot keep the file to itself until the time is up.
int CAdminFile::OnBusy()
{
    // Returning 0 makes SQLite give up, and the call that was waiting fails with SQLITE_BUSY.
    if (DeadlineClockNow() >= waitUntil)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

bool CAdminFile::Fail(int result)
{
    // The busy flag follows the newest result, but an error text that is already set stays, so the
    // first cause is the one shown.
    busy = IsBusy(result);
    if (error.empty())
        error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    return false;
}

CAdminFile::OpenStatus CAdminFile::Open(const std::string& file, bool write)
{
    Close();
    error.clear();
    busy = false;
    path = file;
    struct stat info;
    // lstat does not follow a link, so a link to nowhere is not reported as missing. Other
    // failures of lstat go on to the open below, which then gives the reason.
    if (lstat(path.c_str(), &info) != 0 && errno == ENOENT)
        return OPEN_MISSING;
    const int result = OpenUntrustedDatabase(path.c_str(), write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, &db);
    if (result != SQLITE_OK)
    {
        // The message belongs to the connection, so it is copied before Close. A failed open can
        // still leave a connection that has to be closed.
        error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        Close();
        return OPEN_FAILED;
    }
    // SQLite keeps this object's address for the callback, one reason why the object cannot be
    // copied.
    if (sqlite3_busy_handler(db, WaitForOtherProgram, this) != SQLITE_OK)
    {
        Fail(SQLITE_ERROR);
        Close();
        return OPEN_FAILED;
    }
    // What is deleted is overwritten in the file, not only unlinked from its
    // tables, whatever the SQLite build's default.
    if (write && sqlite3_exec(db, "pragma secure_delete = on;", nullptr, nullptr, nullptr) != SQLITE_OK)
    {
        Fail(sqlite3_errcode(db));
        Close();
        return OPEN_FAILED;
    }
    // The game's tables, and the class service's where it made them, as
    // the programs of the game make them: nothing else is read or changed.
    const bool shaped = Step([&] {
        std::string problem;
        ShapeCheck shape = CheckDatabaseShape(db, problem);
        bool classTables = false;
        if (shape == SHAPE_OK && !HasTable(db, "classService", classTables))
            return Fail(sqlite3_errcode(db));
        if (shape == SHAPE_OK && classTables)
            shape = CheckTableShapes(db, CClassCache::Shapes(), problem);
        if (shape == SHAPE_OK)
            return LoadTables();
        error = problem;
        busy = shape == SHAPE_BUSY;
        return false;
    });
    if (!shaped)
    {
        Close();
        return OPEN_FAILED;
    }
    return OPEN_OK;
}

bool CAdminFile::LoadTables()
{
    tables.clear();
    sqlite3_stmt* statement = nullptr;
    int result =
        sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table';", -1, &statement, nullptr);
    while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW)
    {
        const unsigned char* name = sqlite3_column_text(statement, 0);
        if (name != nullptr)
            tables.insert(Lower(reinterpret_cast<const char*>(name)));
        // Set back to SQLITE_OK so that the loop condition steps again; a full read therefore ends
        // with SQLITE_DONE.
        result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail(result);
}

bool CAdminFile::Has(const char* table) const
{
    return tables.count(Lower(table)) > 0;
}

bool CAdminFile::Step(const std::function<bool()>& work)
{
    error.clear();
    busy = false;
    if (db == nullptr)
    {
        error = "keine Datei geöffnet";
        return false;
    }
    // Set once for the whole step, so several waits within one step share the 5000 ms instead of
    // getting them anew.
    waitUntil = DeadlineClockNow() + std::chrono::milliseconds(WAIT_MS);
    CStatementDeadline deadline(db, STATEMENT_MS);
    const bool done = work();
    // An expired deadline shows up in SQLite as an interrupted statement; this text replaces that
    // message. Work that still succeeded is not turned into a failure.
    if (!done && deadline.Expired())
        error = "keine Antwort in der vorgesehenen Zeit";
    return done;
}

bool CAdminFile::Transaction(const std::function<bool()>& work)
{
    return Step([&] {
        // Takes the write lock at the start, so the table names loaded next cannot be changed by
        // another program before the commit.
        int result = sqlite3_exec(db, "begin immediate;", nullptr, nullptr, nullptr);
        if (result != SQLITE_OK)
            return Fail(result);
        if (!LoadTables() || !work())
        {
            // The rollback is a statement of its own and replaces the connection's message and
            // code, so both are read before it.
            const std::string why = error.empty() ? sqlite3_errmsg(db) : error;
            const bool wasBusy = busy || IsBusy(sqlite3_errcode(db));
            // After some errors SQLite has already rolled back by itself; autocommit is then on
            // again and there is nothing left to undo.
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
            error = why;
            busy = wasBusy;
            return false;
        }
        if (beforeCommit)
            beforeCommit();
        result = sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            return true;
        Fail(result);
        // A commit that fails because the file is busy leaves the transaction open, and it would
        // otherwise go on holding its lock.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
        return false;
    });
}
