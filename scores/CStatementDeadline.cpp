// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CStatementDeadline.h"

// Hooks itself into the connection as its progress handler and makes SQLite interrupt a running
// statement once the deadline clock reaches until. The connection must outlive this object,
// because the destructor still uses it to take the handler off.
CStatementDeadline::CStatementDeadline(sqlite3* connection, int milliseconds)
    : db(connection), until(DeadlineClockNow() + std::chrono::milliseconds(milliseconds)),
      expired(false)
{
    // sqlite3_progress_handler returns nothing.
    if (db != nullptr)
        sqlite3_progress_handler(db, STEPS_BETWEEN_CHECKS, OnProgress, this);
}

CStatementDeadline::~CStatementDeadline()
{
    if (db != nullptr)
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

bool CStatementDeadline::Expired() const
{
    return expired;
}

int CStatementDeadline::OnProgress(void* user)
{
    CStatementDeadline* deadline = static_cast<CStatementDeadline*>(user);
    if (DeadlineClockNow() >= deadline->until)
        deadline->expired = true;
    // Once set, expired stays set, so later callbacks interrupt too.
    return deadline->expired ? 1 : 0;
}
