// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <chrono>

// A time limit for the statements run while it lives. The score file may
// hold anything a player put there, and a statement on it could run for
// ever; the start page must never stall and the report must end. SQLite
// calls back every few hundred steps of a statement, and once the time is
// up the statement stops with SQLITE_INTERRUPT. Waiting for another
// program's lock is not counted: the busy handler looks after that.
class CStatementDeadline
{
public:
    CStatementDeadline(sqlite3* db, int milliseconds);
    ~CStatementDeadline();
    CStatementDeadline(const CStatementDeadline&) = delete;
    CStatementDeadline& operator=(const CStatementDeadline&) = delete;

    // True once a statement was stopped because the time was up.
    bool Expired() const;

    // How many steps of a statement run between two looks at the clock.
    static constexpr int STEPS_BETWEEN_CHECKS = 1000;

private:
    static int OnProgress(void* user);

    sqlite3* db;
    std::chrono::steady_clock::time_point until;
    bool expired;
};
