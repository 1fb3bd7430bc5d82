// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <functional>
#include <set>
#include <string>

#include "scores/DeadlineClock.h"

// scores.db as ombrelux-verwalten opens it to show, delete and expire what
// it holds about the children. Every player can write the file, so it is
// opened as the game opens it (OpenUntrustedDatabase: no links, no views,
// no triggers, bounded values), never made, and checked for the game's
// shape and, where the class service made them, its tables' shape.
//
// Another program may hold the file (a game storing its record, the class
// service): every step waits for it up to WAIT_MS on the deadline clock, as
// a write of the game does, and then gives up with Busy() true. Every step
// also runs under a statement deadline of STATEMENT_MS. Changes run in one
// transaction each: they are in the file whole or not at all.
class CAdminFile
{
public:
    enum OpenStatus
    {
        OPEN_OK,
        OPEN_MISSING, // no file at the path: a machine where nobody played
        OPEN_FAILED   // error says why (Busy() when another program held it)
    };

    CAdminFile() = default;
    ~CAdminFile();
    CAdminFile(const CAdminFile&) = delete;
    CAdminFile& operator=(const CAdminFile&) = delete;

    // Opens path, read-only unless write; checks the tables' shape.
    OpenStatus Open(const std::string& path, bool write);
    void Close();

    sqlite3* Connection() const
    {
        return db;
    }
    const std::string& Path() const
    {
        return path;
    }
    // Whether the file holds the table (the game's own may be missing in an
    // old file; the class service's are there only where it ran): as the
    // file was at opening, and at the start of the current transaction.
    bool Has(const char* table) const;

    // Runs work with the waits and deadline of one step; false with error
    // set when work fails.
    bool Step(const std::function<bool()>& work);
    // The same in one write transaction (begin immediate ... commit), rolled
    // back unless work returns true.
    bool Transaction(const std::function<bool()>& work);

    // True when the last failure was another program holding the file.
    bool Busy() const
    {
        return busy;
    }

    // Called by SQLite while another program holds the file: 1 to try again.
    int OnBusy();

    // How long a step waits for another program holding the file: as long
    // as the game's own writes wait.
    static constexpr int WAIT_MS = 5000;
    // How long one step may run: as long as a read of the report.
    static constexpr int STATEMENT_MS = 30000;

    // Tests only: called inside a transaction right before its commit (a
    // test ends the process there to see the file whole afterwards).
    std::function<void()> beforeCommit;

    std::string error;

private:
    bool Fail(int result);
    bool LoadTables();

    sqlite3* db = nullptr;
    std::string path;
    std::set<std::string> tables;
    DeadlineTime waitUntil{};
    bool busy = false;
};
