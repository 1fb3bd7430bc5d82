// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include "scores/DeadlineClock.h"

// A time limit for the statements run while it lives. The score file may
// hold anything a player put there, and a statement on it could run for
// ever; the start page must never stall and the report must end. SQLite
// calls back every few hundred steps of a statement, and once the time is
// up the statement stops with SQLITE_INTERRUPT. The time is the deadline
// clock's (DeadlineClock.h), counted from the deadline's making.
class CStatementDeadline
{
public:
    // A deadline of the given milliseconds from now.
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
    DeadlineTime until;
    bool expired;
};
