// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "scores/HighscoreRow.h"
#include "shell/TSingleton.h"

// The machine-wide score table, shared by every player of the machine: one
// SQLite file with the table scores (id, name, score). A finished game adds a
// row; the highscore panel reads the best three. Every database failure is
// written to standard error and the game goes on without highscores.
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

    // How long a write waits for another copy of the game holding the file.
    static constexpr int BUSY_TIMEOUT_MS = 5000;

    sqlite3* db;
    std::vector<HighscoreRow> rows;

private:
    void Report(const char* sqliteMessage, const char* reason);
    void SetUnavailableRow();
};
