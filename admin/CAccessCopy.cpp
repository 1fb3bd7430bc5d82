// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/CAccessCopy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "admin/CClassAdmin.h"
#include "admin/CRetentionSetting.h"
#include "report/CReportCommand.h"
#include "report/CReportPage.h"
#include "report/CsvField.h"
#include "scores/CAdminFile.h"
#include "scores/CChildRows.h"

// Gathers the rows stored under one child's name and turns them into a German HTML page and a set
// of CSV files. ReadLocal and ReadServer pass rows to Add, which merges the columns of both
// sources into one table per kind and notes each row's origin. After its rows, each reader appends
// lines to places, worked out from the counts and oldest times in those tables. Page, Csv, Rows
// and Empty only look at this state, so the reading has to come first; Write stores what Page and
// Csv return.
const char* const CAccessCopy::FILES[KINDS] = {"spiele.csv", "aufgaben.csv", "punkte.csv", "klassendienst.csv",
                                               "speicherorte.csv"};
// Write puts this page into the same folder as the CSV files, so its name must differ from each
// entry of FILES.
const char* const CAccessCopy::PAGE = "auskunft.html";

// Indexed by Kind, like FILES, so the order must follow the enum. There is no title for PLACES,
// which has no table of rows; a new kind before PLACES needs an entry here and in FILES, otherwise
// the missing one is a null pointer.
static const char* const KIND_TITLES[CAccessCopy::PLACES] = {"Spiele", "Aufgaben (Äpfel)", "Punkte (Bestenliste)",
                                                             "Kopien des Klassendienstes auf diesem Rechner"};

// Shown for each origin as the answer to who can read the data there. It is fixed text and not
// taken from the file's permissions, so a change of who has access must be made here by hand.
static const char* const LOCAL_READERS =
    "alle, die an diesem Rechner spielen (die Datei gehört der Gruppe games), die Verwaltung des Rechners "
    "und, wo eingerichtet, der Klassendienst des Rechners";
// The counterpart for rows from the class server; ReadServer also uses it for the line about a
// deletion record.
static const char* const SERVER_READERS =
    "die Lehrkräfte mit eigener Anmeldung und die Verwaltung des Klassenservers; die Rechner der Klasse sehen nur "
    "die Bestenliste der Klasse und, für den Übungsmodus, den Verlauf eines Kindes";
// Games and outcomes share this purpose, so AddPlaces gives it to both lines.
static const char* const PURPOSE_RECORD =
    "Lernstand (welche Aufgaben das Kind kann, lernt oder üben sollte) und Übungsmodus";
static const char* const PURPOSE_SCORES = "Bestenliste auf dem Startbildschirm des Spiels";
static const char* const PURPOSE_CLASS =
    "Bestenliste der Klasse auf dem Startbildschirm und Verlauf des Kindes für den Übungsmodus";

// Columns that hold a time in Unix seconds: the page shows them as dates.
static const std::set<std::string> TIME_COLUMNS = {"started", "ended", "gameEnded", "laterGameEnded",
                                                   "gameStarted"};

// The page's German words for the columns and values of both places (the
// CSV files keep the stored names).
static const std::map<std::string, std::string> COLUMN_WORDS = {
    {"id", "Nr."}, {"name", "Name"}, {"started", "Beginn"}, {"ended", "Ende"},
    {"score", "Punkte"}, {"wrongAnswers", "falsche Antworten"},
    {"ending", "beendet durch"}, {"practice", "Übungsmodus"}, {"game", "Spiel"}, {"lhs", "Zahl 1"},
    {"op", "Rechenart"}, {"rhs", "Zahl 2"}, {"result", "Ergebnis"}, {"numberRange", "Zahlenraum"},
    {"outcome", "Ausgang"}, {"seconds", "Sekunden"},
    {"ownSeconds", "eigene Sekunden"}, {"sharedAnswer", "geteilte Antwort"},
    {"gameEnded", "Ende des Spiels"}, {"laterGameEnded", "Ende eines späteren Spiels"},
    {"tabelle", "Tabelle"}, {"place", "Platz"}, {"request", "Anfrage"},
    {"ok", "beantwortet"}, {"answered", "Antwort um"}, {"asked", "gefragt um"},
    {"gameStarted", "Beginn des Spiels"}, {"schluessel", "Schlüssel"}, {"stelle", "Stelle"},
    {"rechner", "Rechner"}, {"anmeldung", "Anmeldung"}, {"eingegangen", "eingegangen"}};
// Used only for the page's "outcome" column. A value without an entry goes through Word unchanged,
// so a new outcome shows its stored name until it gets a German one here.
static const std::map<std::string, std::string> OUTCOME_WORDS = {
    {"answered", "getroffen"}, {"horse", "Pferd erreicht"}, {"fell", "hinausgefallen"}};
// The same for the "ending" column: "f2" is shown as "F2", an unlisted ending as it is stored.
static const std::map<std::string, std::string> ENDING_WORDS = {
    {"gameover", "Spielende"}, {"f2", "F2"}, {"escape", "Escape"}, {"quit", "Fenster geschlossen"}};
// Columns that say yes or no (0 or 1 here, f or t from the server).
static const std::set<std::string> YES_NO_COLUMNS = {"practice", "sharedAnswer", "ok"};
// Columns of long codes (the class server's keys and machine ids): broken
// anywhere, so that the table stays narrow.
static const std::set<std::string> LONG_COLUMNS = {"schluessel", "rechner"};
// Columns of seconds an apple took: shown to a tenth.
static const std::set<std::string> SECOND_COLUMNS = {"seconds", "ownSeconds"};
// The class server's names of the columns this machine's file has too: a
// row of both places stands in the same column.
static const std::map<std::string, std::string> SERVER_COLUMNS = {
    {"nr", "id"}, {"wrong_answers", "wrongAnswers"}, {"number_range", "numberRange"},
    {"own_seconds", "ownSeconds"}, {"shared_answer", "sharedAnswer"}, {"spiel_ende", "gameEnded"}};

// Falls back to the text itself, so an unlisted column or value stays visible instead of
// vanishing. ReadServer relies on this too: a server column that SERVER_COLUMNS does not list
// keeps its own name.
static std::string Word(const std::map<std::string, std::string>& words, const std::string& text)
{
    const auto found = words.find(text);
    return found != words.end() ? found->second : text;
}

// Formats in the local time zone of this machine, as the foot of the page says. A time that
// localtime_r cannot convert gives an empty string. The longest format used here yields 19
// characters for a four-digit year, well within the buffer.
static std::string Date(long long seconds, const char* format)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[64] = "";
    if (localtime_r(&time, &local) != nullptr)
        std::strftime(text, sizeof text, format, &local);
    return text;
}

// True for 1 to 18 decimal digits. The largest long long has 19 digits, so whatever passes can go
// to std::stoll without an exception. A sign, a decimal point, a blank or an empty text makes it
// false, so "2.5" and "-1" are not numbers here.
static bool IsNumber(const std::string& text)
{
    return !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

// Reads nothing yet: the tables and places stay empty until ReadLocal or ReadServer is called.
CAccessCopy::CAccessCopy(std::string childName, long long time, int retentionMonths)
    : name(std::move(childName)), now(time), months(retentionMonths)
{
}

// Appends one row and matches its values to the table's columns by name, not by position, so both
// places can deliver their columns in different orders. kind must be below PLACES, the size of
// tables. Surplus columns or values are ignored, and a null pointer stands for a stored null.
void CAccessCopy::Add(Kind kind, const std::string& origin, const std::vector<std::string>& columns,
                      const std::vector<const char*>& values)
{
    Table& table = tables[kind];
    // The row starts as wide as the table, with each cell null, so a column that this origin does
    // not deliver stays null instead of becoming an empty text.
    std::vector<std::string> row(table.columns.size());
    std::vector<bool> nulls(table.columns.size(), true);
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i)
    {
        // Linear search; at ends as the index of the column, or as the column count when the name
        // is new.
        std::size_t at = 0;
        while (at < table.columns.size() && table.columns[at] != columns[i])
            ++at;
        // Keeps each row as wide as columns, which Csv and TableHtml rely on when they index by
        // column. Example: with columns id and name and two rows stored, a row that brings op
        // makes op column 2, gives both older rows a null there and widens the new row from 2 to 3
        // cells, so row[at] below is valid.
        if (at == table.columns.size())
        {
            // A column this place has and the others lack so far.
            table.columns.push_back(columns[i]);
            for (std::size_t r = 0; r < table.values.size(); ++r)
            {
                table.values[r].emplace_back();
                table.nulls[r].push_back(true);
            }
            row.emplace_back();
            nulls.push_back(true);
        }
        // Copies the text, so the caller's pointers need to hold only during this call. If one row
        // names a column twice, the later value that is not null wins.
        if (values[i] != nullptr)
        {
            row[at] = values[i];
            nulls[at] = false;
        }
    }
    // origins, values and nulls are parallel: index r means the same row in all three, so they
    // must grow together.
    table.origins.push_back(origin);
    table.values.push_back(std::move(row));
    table.nulls.push_back(std::move(nulls));
}

// Compares the whole origin text, so it has to be the same string that was given to Add. Zero when
// the origin delivered no rows of this kind.
std::size_t CAccessCopy::RowsFrom(Kind kind, const std::string& origin) const
{
    std::size_t count = 0;
    for (const std::string& rowOrigin : tables[kind].origins)
        count += rowOrigin == origin ? 1 : 0;
    return count;
}

// Scans the rows of one origin for the smallest time. Nulls and texts that IsNumber rejects are
// skipped: of 300, null and 200 the result is 200. A column the table does not have gives 0, as
// does a table without rows.
long long CAccessCopy::Oldest(Kind kind, const std::string& origin, const std::string& column) const
{
    const Table& table = tables[kind];
    long long oldest = 0;
    for (std::size_t c = 0; c < table.columns.size(); ++c)
    {
        if (table.columns[c] != column)
            continue;
        for (std::size_t r = 0; r < table.values.size(); ++r)
            if (table.origins[r] == origin && !table.nulls[r][c] && IsNumber(table.values[r][c]))
            {
                const long long value = std::stoll(table.values[r][c]);
                // Zero means "nothing found yet", so the first value is taken whatever its size
                // and smaller ones replace it.
                if (oldest == 0 || value < oldest)
                    oldest = value;
            }
    }
    return oldest;
}

// Builds the retention text for a line of places. With 18 months it begins "18 Monate nach dem
// Spiel", and if the origin has a usable time in column, the day until which its oldest row is
// kept follows.
std::string CAccessCopy::KeptUntil(Kind kind, const std::string& origin, const std::string& column,
                                   int periodMonths) const
{
    // Access passes 0 when the setting could not be read. The text then names the default file and
    // the default period instead of a computed date, as no date can be worked out without a
    // period.
    if (periodMonths <= 0)
        return std::string("so lange, wie ") + CRetentionSetting::DEFAULT_FILE +
               " sagt (für diesen Benutzer nicht lesbar; ohne die Datei " +
               std::to_string(CRetentionSetting::DEFAULT_MONTHS) + " Monate nach dem Spiel)";
    std::string text = std::to_string(periodMonths) + " Monate nach dem Spiel";
    const long long oldest = Oldest(kind, origin, column);
    if (oldest > 0)
        text += "; das älteste bis " + Date(CRetentionSetting::KeptUntil(oldest, periodMonths), "%d.%m.%Y");
    return text;
}

// Call it once per origin and only after all of its rows went through Add: the counts and the
// oldest times come from the tables. A kind with no rows still gets its line, with 0, so the page
// says that nothing of it is stored there.
void CAccessCopy::AddPlaces(const std::string& origin, const char* readers, int periodMonths)
{
    places.push_back({origin, KIND_TITLES[GAMES], static_cast<long long>(RowsFrom(GAMES, origin)), PURPOSE_RECORD,
                      readers, KeptUntil(GAMES, origin, "ended", periodMonths)});
    // Outcomes get no date of their own, as they are kept as long as the game they belong to.
    places.push_back({origin, KIND_TITLES[OUTCOMES], static_cast<long long>(RowsFrom(OUTCOMES, origin)),
                      PURPOSE_RECORD, readers, "mit ihrem Spiel"});
    // Score rows are dated by gameEnded, the end of the game they came with, while games use their
    // own ended column.
    places.push_back({origin, KIND_TITLES[SCORES], static_cast<long long>(RowsFrom(SCORES, origin)), PURPOSE_SCORES,
                      readers, KeptUntil(SCORES, origin, "gameEnded", periodMonths) +
                                   " (eine Zeile so lange wie das Spiel, mit dem sie kam)"});
}

// Copies the rows of all four kinds from the opened file, then adds their lines to places. On
// failure the rows read so far stay in the tables but no places are added, so the caller has to
// give up the copy, as Access does.
bool CAccessCopy::ReadLocal(CAdminFile& file, std::string& error)
{
    // This text is also the key by which RowsFrom and Oldest find the rows again, so it is built
    // once and used for all of them.
    const std::string origin = "dieser Rechner: " + file.Path();
    CChildRows rows(file);
    // The kind is cast to CChildRows::Kind by its number, so both enums must list these four kinds
    // in the same order.
    for (int kind = GAMES; kind < PLACES; ++kind)
    {
        const bool read = rows.Read(name, static_cast<CChildRows::Kind>(kind),
                                    [&](const std::vector<std::string>& columns,
                                        const std::vector<const char*>& values) {
                                        Add(static_cast<Kind>(kind), origin, columns, values);
                                        return true;
                                    });
        if (!read)
        {
            error = rows.error;
            return false;
        }
    }
    // Covers games, outcomes and scores. The class service's copies get their own line below
    // because they exist only on this side and follow the class server's retention.
    AddPlaces(origin, LOCAL_READERS, months);
    places.push_back({origin, KIND_TITLES[CLASS_ROWS], static_cast<long long>(RowsFrom(CLASS_ROWS, origin)),
                      PURPOSE_CLASS, LOCAL_READERS,
                      "bis der Klassendienst sie erneuert, höchstens so lange wie auf dem Klassenserver"});
    return true;
}

// Adds the class server's rows to the same tables. The server must be connected already. It has
// games, outcomes and scores but no CLASS_ROWS, and its own retention period is used for the dates
// instead of months.
bool CAccessCopy::ReadServer(CClassAdmin& server, std::string& error)
{
    const std::string origin = "Klassenserver: " + server.Where();
    int serverMonths = 0;
    CClassAdmin::ChildCounts counts;
    // Both answers are needed for the places' lines, so they are fetched before any row is added.
    // The second call is skipped if the first fails, and server.error then tells of the one that
    // failed.
    if (!server.Months(serverMonths) || !server.Count(name, counts))
    {
        error = server.error;
        return false;
    }
    // Translates this class's kinds into the server's; the entries must stand in the order GAMES,
    // OUTCOMES, SCORES, as the loop uses kind as the index.
    const CClassAdmin::Kind kinds[] = {CClassAdmin::GAMES, CClassAdmin::OUTCOMES, CClassAdmin::SCORES};
    for (int kind = GAMES; kind <= SCORES; ++kind)
    {
        CClassServer::TextRows rows;
        if (!server.Read(name, kinds[kind], rows))
        {
            error = server.error;
            return false;
        }
        // Named as this machine names them, and the games and score rows
        // with the child's name as there.
        const bool named = kind != OUTCOMES;
        // The column list is the same for all rows of a kind, so it is built once. If the name
        // comes first here, it must also come first in each row's values, or every value would
        // slip by one column.
        std::vector<std::string> columns;
        if (named)
            columns.push_back("name");
        // Renaming makes the rows share columns with the local ones: "wrong_answers" becomes
        // "wrongAnswers" and lands in the column the file's rows use. Without it the table would
        // show the same thing twice, each half full.
        for (const std::string& column : rows.columns)
            columns.push_back(Word(SERVER_COLUMNS, column));
        for (std::size_t r = 0; r < rows.values.size(); ++r)
        {
            // The pointers refer to name and to rows, which both outlive the call to Add, and Add
            // copies the text.
            std::vector<const char*> values;
            if (named)
                values.push_back(name.c_str());
            for (std::size_t c = 0; c < rows.values[r].size(); ++c)
                values.push_back(rows.nulls[r][c] ? nullptr : rows.values[r][c].c_str());
            Add(static_cast<Kind>(kind), origin, columns, values);
        }
    }
    AddPlaces(origin, SERVER_READERS, serverMonths);
    // The record of a deletion holds the name too, so it is listed as one stored row. Empty is
    // therefore false even when the games are gone and only this record is left.
    if (!counts.deletedAt.empty())
        places.push_back({origin, "Löschvermerk: der Name, gelöscht am " + counts.deletedAt + " von " +
                                      counts.deletedBy,
                          1, "damit Spiele, die vor der Löschung gespielt wurden und später eintreffen, abgewiesen "
                             "werden",
                          SERVER_READERS, std::to_string(serverMonths) + " Monate nach der Löschung"});
    return true;
}

// Looks at places and not at the tables, so it has a meaning only after the readers have finished.
// Before that it is true.
bool CAccessCopy::Empty() const
{
    for (const Place& place : places)
        if (place.rows > 0)
            return false;
    return true;
}

// Rows of all origins together. PLACES has no table and must not index tables; for it the lines
// with at least one row count: lines with 3, 12, 0 and 0 rows give 2.
std::size_t CAccessCopy::Rows(Kind kind) const
{
    if (kind != PLACES)
        return tables[kind].values.size();
    std::size_t count = 0;
    for (const Place& place : places)
        count += place.rows > 0 ? 1 : 0;
    return count;
}

// Returns the whole file as text, lines ending in CR LF. Column names, times and codes stay as
// stored, unlike on the page. A kind without rows still gives its header line.
std::string CAccessCopy::Csv(Kind kind) const
{
    std::string csv;
    if (kind == PLACES)
    {
        // These names must stand in the order in which the loop below joins the fields.
        csv = "herkunft,was,zeilen,zweck,wer_lesen_kann,aufbewahrt\r\n";
        for (const Place& place : places)
            csv += CsvField(place.origin) + "," + CsvField(place.what) + "," + std::to_string(place.rows) + "," +
                   CsvField(place.purpose) + "," + CsvField(place.readers) + "," + CsvField(place.keptUntil) +
                   "\r\n";
        return csv;
    }
    const Table& table = tables[kind];
    csv = "herkunft";
    for (const std::string& column : table.columns)
        csv += "," + CsvHeader(column);
    csv += "\r\n";
    for (std::size_t r = 0; r < table.values.size(); ++r)
    {
        csv += CsvField(table.origins[r]);
        // A null becomes an empty field, not a missing one, so each line has one field for the
        // origin and one per column.
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            csv += "," + (table.nulls[r][c] ? std::string() : CsvField(table.values[r][c]));
        csv += "\r\n";
    }
    return csv;
}

static const char* const STYLE =
    "body{font-family:'DejaVu Sans',Arial,sans-serif;margin:2em auto;max-width:70em;padding:0 1em;color:#222;"
    "line-height:1.4}"
    "h1{font-size:1.6em;margin-bottom:.2em}h3{font-size:1.05em;margin:1.2em 0 .2em}h2{font-size:1.25em;margin-top:1.6em;border-bottom:2px solid #6a4;"
    "padding-bottom:.2em}"
    ".muted{color:#555}.note{background:#f4f8ee;border-left:4px solid #6a4;padding:.6em 1em}"
    ".scroll{overflow-x:auto}"
    "table{border-collapse:collapse;margin:.6em 0;font-size:.9em}"
    "th,td{border:1px solid #bbb;padding:.25em .5em;text-align:left;vertical-align:top}"
    "th{background:#eef3e6}td.n{text-align:right}td.long{max-width:9em;word-break:break-all;font-size:.8em}tr:nth-child(even) td{background:#fafafa}"
    "@media print{.scroll{overflow:visible}h2{page-break-after:avoid}}";

// Appends the section of one kind to out: a heading with the row count, then the table or
// "Keine.". kind must be below PLACES. Only the display is translated here; the stored values are
// left alone.
void CAccessCopy::TableHtml(Kind kind, std::string& out) const
{
    const Table& table = tables[kind];
    // The anchor is the file name without its last four characters: "spiele.csv" gives "spiele".
    // Each name in FILES therefore has to end in ".csv".
    out += "<h2 id=\"" + std::string(FILES[kind]).substr(0, std::strlen(FILES[kind]) - 4) + "\">" +
           CReportPage::Escape(KIND_TITLES[kind]) + " <span class=\"muted\">(" + std::to_string(table.values.size()) +
           ", auch in " + FILES[kind] + ")</span></h2>\n";
    if (table.values.empty())
    {
        out += "<p>Keine.</p>\n";
        return;
    }
    // The table scrolls inside its own box when it is wider than the page; tabindex lets the
    // keyboard reach that box.
    out += "<div class=\"scroll\" tabindex=\"0\"><table>\n<tr><th title=\"herkunft\">Herkunft</th>";
    // The heading shows the German word and keeps the stored name as its tooltip, so a column can
    // be found again in the CSV file.
    for (const std::string& column : table.columns)
        out += "<th title=\"" + CReportPage::Escape(column) + "\">" +
               CReportPage::Escape(Word(COLUMN_WORDS, column)) + "</th>";
    out += "</tr>\n";
    for (std::size_t r = 0; r < table.values.size(); ++r)
    {
        out += "<tr><td>" + CReportPage::Escape(table.origins[r]) + "</td>";
        for (std::size_t c = 0; c < table.columns.size(); ++c)
        {
            const std::string& value = table.values[r][c];
            const std::string& column = table.columns[c];
            // Decides on right alignment. The columns of seconds are named because their decimals
            // fail IsNumber; the yes/no columns are taken out because their 0 and 1 are shown as
            // words.
            const bool number =
                (IsNumber(value) || SECOND_COLUMNS.count(column) > 0) && YES_NO_COLUMNS.count(column) == 0;
            // At most one of the branches below changes the text; a value that fits none is shown
            // as stored. A time that is not a plain number also stays as it is.
            std::string shown = value;
            if (IsNumber(value) && TIME_COLUMNS.count(column) > 0)
            {
                shown = Date(std::stoll(value), "%d.%m.%Y %H:%M:%S");
            }
            else if (SECOND_COLUMNS.count(column) > 0 && !table.nulls[r][c])
            {
                // Rounds for display only: "2.46" is shown as 2.5, while the CSV file keeps 2.46.
                char tenth[32];
                std::snprintf(tenth, sizeof tenth, "%.1f", std::strtod(value.c_str(), nullptr));
                shown = tenth;
            }
            else if (column == "outcome")
            {
                shown = Word(OUTCOME_WORDS, value);
            }
            else if (column == "ending")
            {
                shown = Word(ENDING_WORDS, value);
            }
            else if (YES_NO_COLUMNS.count(column) > 0 && !table.nulls[r][c])
            {
                // Both spellings of false are needed because the rows of both places share the
                // column. Any other value that is not null counts as yes.
                shown = value == "0" || value == "f" ? "nein" : "ja";
            }
            const char* cell = number ? "<td class=\"n\">" : LONG_COLUMNS.count(column) > 0 ? "<td class=\"long\">" : "<td>";
            // The null test comes last and overrides shown, so a null is a dash and an empty text
            // stays an empty cell. All stored text passes Escape, so a character such as < cannot
            // become markup.
            out += cell +
                   (table.nulls[r][c] ? std::string("–") : CReportPage::Escape(shown)) + "</td>";
        }
        out += "</tr>\n";
    }
    out += "</table></div>\n";
}

// The name as one word of the shell, so the command shown can be typed as it
// stands: 'Anna Lena' in single quotes (a stored name holds only letters,
// digits and blanks; a quote in it would be written '\'').
static std::string ShellWord(const std::string& word)
{
    // Only plain ASCII letters and digits go unquoted: Anna stays Anna. A blank, or the dot of an
    // account name, leads to the quotes below, and so does an empty word, which becomes a pair of
    // quotes and stays an argument.
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") ==
                             std::string::npos)
        return word;
    std::string quoted = "'";
    // Inside single quotes the shell gives no character a special meaning except the closing
    // quote, so that is the only one replaced: a'b becomes 'a'\''b'.
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Builds the complete page in memory from what the readers collected; the style is embedded. Text
// that comes from the file, the server or the command line is escaped wherever it is inserted.
std::string CAccessCopy::Page() const
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += "Ombrelux – Auskunft über " + CReportPage::Escape(name);
    out += "</title>\n<style>" + std::string(STYLE) + "</style>\n</head>\n<body>\n";
    out += "<h1>Ombrelux – Auskunft über die gespeicherten Daten von „" + CReportPage::Escape(name) + "“</h1>\n";
    out += "<p class=\"muted\">Stand: " + Date(now, "%d.%m.%Y %H:%M") + "</p>\n";
    out += "<p class=\"note\">Ombrelux ist ein Spiel zum Üben des Einmaleins. Es speichert den Vornamen, den ein "
           "Kind auf dem Startbildschirm eintippt, mit jedem Spiel, jeder Aufgabe (welcher Apfel, ob er getroffen "
           "wurde, nach wie vielen Sekunden) und den Punkten. Diese Auskunft enthält alles, was unter dem Namen "
           "„" +
           CReportPage::Escape(name) +
           "“ gespeichert ist, genau so geschrieben, wie das Spiel Namen speichert. Jede Zeile sagt, woher sie "
           "kommt. Dieselben Zeilen stehen in den CSV-Dateien neben dieser Seite, eine je Art.</p>\n";
    if (Empty())
        out += "<p><b>Unter diesem Namen ist nichts gespeichert.</b></p>\n";
    out += "<h2 id=\"speicherorte\">Was wo gespeichert ist <span class=\"muted\">(auch in speicherorte.csv)</span>"
           "</h2>\n";
    // One table per place, which says once who can read it there.
    for (std::size_t p = 0; p < places.size(); ++p)
    {
        const Place& place = places[p];
        // A new heading and table start whenever the origin changes, so the lines of one origin
        // must stand together in places, as the readers append them. With four local lines and
        // three from the server, tables open at p = 0 and p = 4, and the first one is closed at p
        // = 4.
        if (p == 0 || places[p - 1].origin != place.origin)
            out += std::string(p == 0 ? "" : "</table></div>\n") + "<h3>" + CReportPage::Escape(place.origin) +
                   "</h3>\n<p><b>Wer es lesen kann:</b> " + CReportPage::Escape(place.readers) +
                   "</p>\n<div class=\"scroll\" tabindex=\"0\"><table>\n<tr><th>Was</th><th>Zeilen</th><th>Wozu</th>"
                   "<th>Aufbewahrt</th></tr>\n";
        out += "<tr><td>" + CReportPage::Escape(place.what) + "</td><td class=\"n\">" + std::to_string(place.rows) +
               "</td><td>" + CReportPage::Escape(place.purpose) + "</td><td>" + CReportPage::Escape(place.keptUntil) +
               "</td></tr>\n";
    }
    // Closes the last table of the loop, which exists only if there was a place at all. In the
    // command, the name is quoted for the shell first and then escaped for HTML, so the browser
    // shows exactly the quoted word.
    out += std::string(places.empty() ? "" : "</table></div>\n") + "<p>Das Spiel verbindet sich mit keinem Rechner außer dem Klassenserver der Schule, wo "
           "einer eingerichtet ist. Löschen: <code>ombrelux-verwalten loeschen " +
           CReportPage::Escape(ShellWord(name)) +
           "</code> auf dem Rechner, mit der Anmeldung der Lehrkraft auch auf dem Klassenserver.</p>\n";
    for (int kind = GAMES; kind < PLACES; ++kind)
        TableHtml(static_cast<Kind>(kind), out);
    out += "<p class=\"muted\">Erstellt mit ombrelux-verwalten. Zeiten in der Ortszeit dieses Rechners; in den "
           "CSV-Dateien als Sekunden seit 1970 (UTC).</p>\n</body>\n</html>\n";
    return out;
}

// Writes the page first and then all CSV files, stopping at the first failure; files written
// before that stay in the folder. error is set in each case of failure.
bool CAccessCopy::Write(const std::string& folder, std::string& error) const
{
    // A new folder is open to its owner only, since it holds a child's data. One that exists is
    // used with the permissions it has. Only the last part of the path is created, so a missing
    // parent folder is an error.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = "Kann den Ordner " + folder + " nicht anlegen: " + std::strerror(errno);
        return false;
    }
    if (!CReportCommand::ReplacePage(folder + "/" + PAGE, Page(), error))
        return false;
    // Runs to KINDS and so includes PLACES, which Csv handles separately. Files of kinds without
    // rows are written too, so a second run into the same folder leaves no older rows behind.
    for (int kind = GAMES; kind < KINDS; ++kind)
        if (!CReportCommand::ReplacePage(folder + "/" + FILES[kind], Csv(static_cast<Kind>(kind)), error))
            return false;
    return true;
}
