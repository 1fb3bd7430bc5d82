// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

class CAdminFile;
class CClassAdmin;

// A child's access copy (what a parent may ask for): every row stored
// under the child's name, from this machine's scores.db and from the class
// server, each row saying where it came from, as one readable German page
// (offline: no script, nothing loaded from elsewhere) and one CSV file per
// kind of row. The page also says, for each place and kind, what is stored,
// what for, who can read it and until when it is kept.
class CAccessCopy
{
public:
    enum Kind
    {
        GAMES,       // spiele.csv
        OUTCOMES,    // aufgaben.csv: every apple of those games
        SCORES,      // punkte.csv: the highscore table's rows
        CLASS_ROWS,  // klassendienst.csv: the class service's copies here
        PLACES,      // speicherorte.csv: where what is stored, and why
        KINDS
    };
    // The files, by kind, and the page.
    static const char* const FILES[KINDS];
    static const char* const PAGE;

    // name as the game stores it; now (Unix seconds) dates the copy; months
    // is this machine's retention period (0: its setting cannot be read by
    // whoever asks, the page says so).
    CAccessCopy(std::string name, long long now, int months);

    // Reads this machine's rows; where names the file.
    bool ReadLocal(CAdminFile& file, std::string& error);
    // Reads the class server's rows (with its own retention period).
    bool ReadServer(CClassAdmin& server, std::string& error);

    // Whether any row at all was found.
    bool Empty() const;
    // Rows of kind found (PLACES: the places that hold anything).
    std::size_t Rows(Kind kind) const;

    std::string Page() const;
    std::string Csv(Kind kind) const;
    // Writes the page and every CSV file into folder (made when missing);
    // false with a German sentence in error.
    bool Write(const std::string& folder, std::string& error) const;

private:
    // One kind's rows: the union of the columns of every place, and each
    // row's place ("herkunft") and values ("" with null true for a null).
    struct Table
    {
        std::vector<std::string> columns;
        std::vector<std::string> origins;
        std::vector<std::vector<std::string>> values;
        std::vector<std::vector<bool>> nulls;
    };
    // One line of the places' table.
    struct Place
    {
        std::string origin;
        std::string what;
        long long rows = 0;
        std::string purpose;
        std::string readers;
        std::string keptUntil;
    };

    void Add(Kind kind, const std::string& origin, const std::vector<std::string>& columns,
             const std::vector<const char*>& values);
    std::size_t RowsFrom(Kind kind, const std::string& origin) const;
    // The oldest value of column among origin's rows of kind (0: none).
    long long Oldest(Kind kind, const std::string& origin, const std::string& column) const;
    std::string KeptUntil(Kind kind, const std::string& origin, const std::string& column, int months) const;
    // The places' lines of games, outcomes and scores from origin.
    void AddPlaces(const std::string& origin, const char* readers, int periodMonths);
    void TableHtml(Kind kind, std::string& out) const;

    std::string name;
    long long now;
    int months;
    Table tables[PLACES];
    std::vector<Place> places;
};
