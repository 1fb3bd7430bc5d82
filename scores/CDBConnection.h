// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <chrono>

#include <string>
#include <vector>

#include "scores/GameRecord.h"
#include "scores/HighscoreRow.h"
#include "scores/RecordedOutcome.h"
#include "shell/TSingleton.h"

// The machine-wide score table, shared by every player of the machine: one
// SQLite file with the table scores (id, name, score). A finished game adds a
// row; the highscore panel reads the best three. Every database failure is
// written to standard error and the game goes on without highscores.
//
// The same file keeps the learning record (the tables games and outcomes),
// written once at the end of each game. Only writes wait for another program
// holding the file: the start page must never stall on a lock, so creating the
// tables and reading the best three give up at once when the file is busy and
// are tried again later.
class CDBConnection : public TSingleton<CDBConnection>
{
public:
    CDBConnection();
    ~CDBConnection() override;

    // Opens (or creates) the file and its table. True when the file is open,
    // also when the table could not be created.
    bool Open(const char* path);
    // Stores the sanitised name and the score; false when nothing was stored.
    bool InsertScore(std::string name, int score);
    // The best three, best first; the single row "Keine Highscore Anzeige!" /
    // "Fehler" when no database is open or the query fails.
    std::vector<HighscoreRow> QueryHighscores();
    // Stores a game's record in one transaction; false (and one line on
    // standard error) when it could not be stored. The scores table is not
    // touched.
    bool StoreRecord(const GameRecord& record);

    // The learning record of one child (the name sanitised as for the
    // score), oldest first, for practice mode. Never waits for another
    // program holding the file: false, with out empty and one line on
    // standard error, when it cannot be read now.
    bool ReadHistory(const std::string& name, std::vector<RecordedOutcome>& out);

    // Called by SQLite while another program holds the file.
    int OnBusy(int attempts);

    // How long a write waits for another copy of the game holding the file.
    static constexpr int BUSY_TIMEOUT_MS = 5000;

    sqlite3* db;
    std::vector<HighscoreRow> rows;
    // True when the last QueryHighscores found the file busy and gave up; its
    // rows are then the unavailable row, and the query is worth repeating.
    bool queryBusy;

private:
    void Report(const char* sqliteMessage, const char* reason);
    void SetUnavailableRow();
    // Creates the scores table (and the record's tables) when still missing.
    // Returns the SQLite result; SQLITE_BUSY leaves them for a later call.
    int CreateTables(bool reportFailure);
    bool WriteRecord(const GameRecord& record);

    // Whether a statement may wait for another program (writes only).
    bool waitWhenBusy;
    bool tablesPending;
    std::chrono::steady_clock::time_point busySince;
};
