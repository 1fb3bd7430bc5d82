// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "scores/DeadlineClock.h"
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
// written once at the end of each game. Writing waits for another program
// holding it, up to BUSY_TIMEOUT_MS; the start page must never stall on a
// lock, so opening and reading the best three give up at once when the
// file is busy and are tried again later. Tables that could not be made
// and checked at opening because the file was busy are made and checked at
// its next use.
//
// Every player can write the file, so it is opened as untrusted (no links,
// no views, no triggers, bounded values) and every statement runs under a
// deadline: the start page's read gives up after READ_DEADLINE_MS, a write
// after BUSY_TIMEOUT_MS. A file whose tables do not have the game's shape is
// reported and closed, and the game goes on without highscores; a file
// another program holds is never taken for one.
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
    // standard error, when it cannot be read now. The read has the start
    // page's deadline and keeps at most MAX_HISTORY_OUTCOMES apples.
    bool ReadHistory(const std::string& name, std::vector<RecordedOutcome>& out);

    // Called by SQLite while another program holds the file: 1 to try again.
    int OnBusy();

    // How long a write waits for another copy of the game holding it.
    static constexpr int BUSY_TIMEOUT_MS = 5000;
    // How long the start page's read may take before it gives up.
    static constexpr int READ_DEADLINE_MS = 250;
    // The most apples of one child practice mode reads: years of daily play,
    // far more than any child gathers.
    static constexpr std::size_t MAX_HISTORY_OUTCOMES = 200000;

    sqlite3* db;
    std::vector<HighscoreRow> rows;
    // True when the last QueryHighscores found the file busy and gave up; its
    // rows are then the unavailable row, and the query is worth repeating.
    bool queryBusy;
    // True when the last QueryHighscores ran out of time: its rows are the
    // unavailable row, and asking again soon would only stall once more.
    bool queryGaveUp;
    // The start page's deadline in use (READ_DEADLINE_MS; tests shorten it).
    int readDeadlineMs;

private:
    void Report(const char* sqliteMessage, const char* reason);
    void SetUnavailableRow();
    // Creates the scores table (and the record's tables) when still missing
    // and checks their shape. Returns the SQLite result; SQLITE_BUSY leaves
    // them for a later call. A file whose tables do not have the game's
    // shape is reported and closed (db null), as if it had not opened.
    int CreateTables(bool reportFailure, int deadlineMs);
    bool WriteRecord(const GameRecord& record);

    // Lets the statements from now on wait for another program holding the
    // file, up to BUSY_TIMEOUT_MS in all (writes), or not at all.
    void WaitWhenBusy(bool wait);

    bool waitWhenBusy;
    DeadlineTime waitUntil;
    // True while the tables are not made, or not checked, because another
    // program held the file.
    bool tablesPending;
};
