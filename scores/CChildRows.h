// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

class CAdminFile;

// Everything scores.db holds under one child's name: its score rows, its
// games with their outcomes, and what the class service keeps of it there
// (classBest, classHistory, classHistoryRequests, classHistoryAnswers).
// The name is matched exactly as the game stores it. ombrelux-verwalten
// counts these rows, reads them whole for an access copy (every column the
// file holds, as text), and deletes them in one transaction.
class CChildRows
{
public:
    // How many rows of each kind.
    struct Counts
    {
        long long games = 0;
        long long outcomes = 0;
        long long scores = 0;
        long long classRows = 0; // rows of the class service's tables
        bool Any() const
        {
            return games + outcomes + scores + classRows > 0;
        }
    };

    enum Kind
    {
        GAMES,
        OUTCOMES,
        SCORES,
        CLASS_ROWS
    };

    // One row: the columns' names and values as text; a null value is
    // nullptr. Returning false stops the reading (Read then fails).
    using RowSink =
        std::function<bool(const std::vector<std::string>& columns, const std::vector<const char*>& values)>;

    explicit CChildRows(CAdminFile& file);

    bool Count(const std::string& name, Counts& out);

    // Every row of kind under name, oldest first:
    //   GAMES       every column of games
    //   OUTCOMES    every column of outcomes, for each of the child's games
    //   SCORES      every column of scores, then gameEnded (the end of the
    //               game the row came with) and laterGameEnded (without one:
    //               the earliest end of a later row's game), see
    //               ScoreGameLink.h
    //   CLASS_ROWS  the table's name (column "tabelle"), then every column
    //               of that row of a class service's table
    bool Read(const std::string& name, Kind kind, const RowSink& sink);

    // Deletes every row of name in one transaction; removed counts them.
    bool Delete(const std::string& name, Counts& removed);

    // The class service's tables that hold names.
    static const char* const CLASS_TABLES[4];

    std::string error;

private:
    bool Fail();

    CAdminFile& file;
};

// Runs sql with name bound to ?1 and hands every row to sink; the SQLite
// result (SQLITE_DONE when every row was read, SQLITE_ABORT when the sink
// stopped it).
int SelectRows(sqlite3* db, const std::string& sql, const std::string& name, const CChildRows::RowSink& sink);
