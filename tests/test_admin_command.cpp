// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux-verwalten on this machine's file: its arguments, a child's access
// copy and deletion (every table that holds a name, nothing of another
// child, names matched as the game stores them), a file another program
// holds, and the retention period at its boundary on the calendar seam.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <sstream>

#include "AdminRun.h"
#include "TestSupport.h"
#include "admin/CAccessCopy.h"
#include "admin/CAdminCommand.h"
#include "admin/CRetentionSetting.h"
#include "scores/CAdminFile.h"
#include "scores/CClassCache.h"
#include "scores/DeadlineClock.h"
#include "scores/LearningRecordSchema.h"
#include "scores/WriteGameRecord.h"
#include "shell/CalendarTime.h"

namespace
{

// 2027-08-31 12:00:00 UTC, and six months before it: 2027-02-28 12:00:00.
const long long NOW = 1819713600;
// The day falls back to the 28th because February 2027 has no 31st, while the time of day stays.
// The span is 184 days, so tests place games around it by plain seconds.
const long long CUTOFF_6 = 1803816000;

// A score file as the game fills it: a score row for each game that ended
// in game over, then the game's record; and, where asked, the class
// service's tables with rows of a child.
class AdminFile
{
public:
    // Opens a connection that stays open for the whole test, beside the one the tool opens for
    // itself. Makes the score and record tables here; the class service's tables come with
    // ClassRows, so a file without that call has none of them.
    explicit AdminFile(const std::string& file) : path(file)
    {
        // The checks here are EXPECT because googletest's ASSERT macros cannot be used in a
        // constructor.
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db)) << path;
        Exec("create table if not exists scores (id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);");
        Exec(LEARNING_RECORD_SCHEMA);
    }
    ~AdminFile()
    {
        sqlite3_close(db);
    }
    // The object owns db and closes it in its destructor; a copy would close the same connection
    // twice.
    AdminFile(const AdminFile&) = delete;
    AdminFile& operator=(const AdminFile&) = delete;

    void Exec(const std::string& sql)
    {
        // SQLite allocates the message and sqlite3_free releases it, which does nothing on null.
        // It must be freed after the check, since the failure text reads it.
        char* error = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error))
            << (error != nullptr ? error : "") << "\n" << sql;
        sqlite3_free(error);
    }

    // Stores a game that ended at the given second, began 120 seconds earlier and has one outcome
    // per apple, i times 7. Game("Kira", NOW - 2000, 300, 2, false) gives one games row, the
    // outcomes 1 x 7 = 7 and 2 x 7 = 14, and no score row, since it was left with F2.
    void Game(const std::string& name, long long ended, int points, int apples = 3, bool gameOver = true)
    {
        GameRecord record;
        record.name = name;
        record.started = ended - 120;
        record.ended = ended;
        record.score = points;
        record.ending = gameOver ? "gameover" : "f2";
        for (int i = 1; i <= apples; ++i)
        {
            TaskOutcome outcome;
            outcome.lhs = i;
            outcome.rhs = 7;
            outcome.result = 7 * i;
            outcome.seconds = 2.5f;
            record.outcomes.push_back(outcome);
        }
        if (gameOver)
            Exec("insert into scores(name, score) values('" + name + "', " + std::to_string(points) + ");");
        // The transaction is opened and closed here, around WriteGameRecord, so the game and its
        // outcomes are committed together and are visible to other connections once this method
        // returns.
        Exec("begin;");
        EXPECT_TRUE(WriteGameRecord(db, record)) << sqlite3_errmsg(db);
        Exec("commit;");
    }

    // The class service's copies: the class's best three and a history
    // the game asked for.
    void ClassRows(const std::string& name, const std::string& other)
    {
        // Works on this object's own connection and must run before RowsOf, which asks the class
        // tables. It leaves name with four rows that the tests count: one of the best, one answer
        // and two of the history; other gets one row of the best. A failed ASSERT leaves just this
        // method, not the calling test.
        CClassCache cache(db);
        ASSERT_TRUE(cache.Prepare()) << cache.error;
        ASSERT_TRUE(cache.WriteBest({{name, 900}, {other, 800}}, NOW)) << cache.error;
        ASSERT_TRUE(cache.Ask(name, 5, NOW)) << cache.error;
        RecordedOutcome row;
        row.name = name;
        // One day before NOW, so well inside a six-month period. The retention test moves one of
        // these rows past the cutoff by hand.
        row.gameStarted = NOW - 86400;
        row.game = 1;
        row.task.lhs = 6;
        row.task.rhs = 7;
        row.task.result = 42;
        // The pair {name, 5} repeats the values given to Ask above, so this is the answer to that
        // request. The same row goes in twice on purpose, to give two history rows.
        ASSERT_TRUE(cache.WriteHistory({name, 5}, true, {row, row}, NOW)) << cache.error;
    }

    // Returns the first column of the first row, or -1 when the statement cannot be prepared or
    // gives no row. A missing table therefore cannot pass for an expected count of 0.
    long long Count(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        long long value = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        // Finalizing is needed on every path, because sqlite3_close refuses to close a connection
        // with open statements. After a failed prepare the pointer is null and this does nothing.
        sqlite3_finalize(statement);
        return value;
    }

    std::string path;
    // Owned by this object and open while the tool runs, but with no transaction left open by
    // Game, so it does not block the tool's writes.
    sqlite3* db = nullptr;
};

// Every row of the file as text, table by table, leaving out the rows of
// except (those with that name, and the outcomes of its games).
std::string Dump(const std::string& path, const std::string& except)
{
    // A connection of its own, so the text shows what is committed in the file and not what
    // another connection still has pending.
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    // The table names come from the file itself, so a new table enters the comparison without a
    // change here. The list is gathered first because the same statement pointer is used again for
    // each table below.
    sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table' order by name", -1, &statement,
                       nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    std::string out;
    for (const std::string& table : tables)
    {
        std::string sql = "select * from " + table;
        // Outcomes carry no name, so they are left out by way of their game. The next branch uses
        // "is not" rather than "<>", which would also drop rows whose name is NULL. A table
        // without a name column has to be listed there as an exception, as the two are, or its
        // query fails.
        if (table == "outcomes")
            sql += " where game not in (select id from games where name = ?1)";
        else if (table != "classService" && table != "sqlite_sequence")
            sql += " where name is not ?1";
        // A fixed order is needed because the result is compared as one string; without it SQLite
        // may return the same rows in another order.
        sql += " order by rowid";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        {
            // A table that cannot be read fails the test instead of silently missing from both
            // dumps. The failure is not fatal, so the other tables are still written; there is no
            // statement to finalize at this point.
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
            continue;
        }
        // For the tables without a name filter the statement has no ?1; binding then returns an
        // error that changes nothing, so the result is not looked at.
        sqlite3_bind_text(statement, 1, except.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            out += table;
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
            {
                const unsigned char* value = sqlite3_column_text(statement, i);
                // sqlite3_column_text returns null for an SQL NULL, and a std::string must not be
                // made from a null pointer. Kira's first score row comes out as
                // "scores|1|Kira|700".
                out += "|" + std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "NULL");
            }
            out += "\n";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}

// Rows under name in every table of the file that has a name column, and
// the outcomes of its games.
long long RowsOf(AdminFile& file, const std::string& name)
{
    // The outcomes are found through the games table, so outcomes whose game is already gone are
    // not counted here. The deletion test catches those by comparing dumps.
    long long rows = file.Count("select count(*) from outcomes where game in (select id from games where name = '" +
                                name + "')");
    for (const char* table : {"scores", "games", "classBest", "classHistory", "classHistoryRequests",
                              "classHistoryAnswers"})
        rows += file.Count(std::string("select count(*) from ") + table + " where name = '" + name + "'");
    return rows;
}

using test::RunAdmin;
using Result = test::AdminResult;

// Lines of a CSV file after its header.
std::vector<std::string> CsvRows(const std::string& path)
{
    // Splits at line ends, so one row is one line; a value with a line break in it would count as
    // two rows. The first getline drops the header.
    std::istringstream text(test::ReadFile(path));
    std::vector<std::string> rows;
    std::string line;
    std::getline(text, line);
    while (std::getline(text, line))
        rows.push_back(line);
    return rows;
}

// Kira's rows, and those of children whose names are close to hers.
void FillClass(AdminFile& file)
{
    // The tests rely on these totals for Kira: 3 games, 3 + 2 + 4 = 9 outcomes and 2 score rows,
    // since her second game was left with F2. "kira" differs by case alone and "Kira 2" begins
    // with her name, so a search that ignores case or matches a prefix would change the counts.
    file.Game("Kira", NOW - 3000, 700);
    file.Game("Leo", NOW - 2900, 500);
    file.Game("Kira", NOW - 2000, 300, 2, false);
    file.Game("kira", NOW - 1900, 400);
    file.Game("Kira 2", NOW - 1800, 600);
    file.Game("Kira", NOW - 1000, 900, 4);
    file.ClassRows("Kira", "Leo");
}

} // namespace

// Most of the table goes straight to the parser, so no file is touched; the last two calls run the
// whole command to see that the parser's verdict becomes the exit status.
TEST(AdminCommand, ArgumentsMakeOneCommandOrAUsageError)
{
    struct Case
    {
        std::vector<std::string> args;
        // In the loop this is just compared with 0, to tell accepted arguments from refused ones.
        // The actual exit status of a usage error is checked once, after the loop.
        int status;
        const char* said; // in the error, or the name cleaned
    };
    // Characters the game does not store are dropped, so "Ki-ra!" becomes "Kira", and "ÄÖÜ!" is
    // refused. A plain name of 15 letters is over the limit of 14, yet the login name with its 17
    // characters is taken whole, with dot, hyphen and underscore.
    const Case cases[] = {
        {{}, 2, "Welcher Befehl"},
        {{"zeigen", "Kira"}, 2, "Unbekannter Befehl: zeigen"},
        {{"auskunft", "Kira"}, 2, "braucht --output"},
        {{"loeschen"}, 2, "fehlt der Name"},
        {{"loeschen", "Kira", "Leo"}, 2, "Zu viele Angaben: Leo"},
        {{"loeschen", "Kira", "--output", "x"}, 2, "--output gehört zu auskunft"},
        {{"klasse-loeschen", "--local"}, 2, "--local passt nicht"},
        {{"aufbewahrung", "--einstellungen"}, 2, "fehlt der Dateiname"},
        {{"loeschen", "--frist", "3"}, 2, "Unbekannte Angabe: --frist"},
        {{"loeschen", "ÄÖÜ!"}, 2, "kein Name, wie Ombrelux ihn speichert"},
        {{"loeschen", "Abcdefghijklmno"}, 2, "länger als die 14 Zeichen"},
        {{"loeschen", "Ki-ra!"}, 0, "Kira"},
        // A login name, as the class server knows a child with an account.
        {{"loeschen", "mia.kaiser-2015_b"}, 0, "mia.kaiser-2015_b"},
        {{"auskunft", "Jan Ole", "--output=o"}, 0, "Jan Ole"},
        {{"loeschen", "noname"}, 0, "noname"},
        {{"--help"}, 0, ""},
    };
    for (const Case& c : cases)
    {
        std::vector<const char*> argv = {"ombrelux-verwalten"};
        std::string joined;
        for (const std::string& arg : c.args)
        {
            // argv holds pointers into the strings of the case, which stay in place until
            // ParseArguments has returned. The loop variable has to be a reference: a copy would
            // be gone after each turn.
            argv.push_back(arg.c_str());
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        CAdminCommand::Options options;
        std::string error;
        const bool parsed = CAdminCommand::ParseArguments(static_cast<int>(argv.size()), argv.data(), options, error);
        EXPECT_EQ(c.status == 0, parsed) << error;
        if (c.status == 0)
            EXPECT_EQ(c.said, options.name);
        else
            EXPECT_NE(std::string::npos, error.find(c.said)) << "expected \"" << c.said << "\" in: " << error;
    }
    const Result usage = RunAdmin({"loeschen"});
    EXPECT_EQ(CAdminCommand::STATUS_USAGE, usage.status);
    const Result help = RunAdmin({"--help"});
    EXPECT_EQ(CAdminCommand::STATUS_OK, help.status);
    EXPECT_NE(std::string::npos, help.out.find("aufbewahrung")) << help.out;
}

TEST(AdminCommand, AccessCopyHoldsEveryRowOfTheChildAndNothingElse)
{
    const std::string dir = test::MakeTempDir();
    AdminFile file(dir + "/scores.db");
    FillClass(file);
    // A hostile value in a row of hers: shown as text, never as markup.
    file.Exec("update outcomes set op = '<img src=x onerror=alert(1)>' where id = (select max(o.id) from outcomes o"
              " join games g on g.id = o.game where g.name = 'Kira');");
    // Taken after the update above, so the comparison after the run shows what the command did and
    // not what the test itself changed.
    const std::string before = Dump(file.path, "");

    const Result result = RunAdmin({"auskunft", "Kira", "--output", dir + "/auskunft", "--database", file.path});
    ASSERT_EQ(CAdminCommand::STATUS_OK, result.status) << result.err;
    EXPECT_EQ(before, Dump(file.path, "")) << "an access copy changes nothing";

    struct Expected
    {
        CAccessCopy::Kind kind;
        long long rows;
    };
    const Expected expected[] = {
        {CAccessCopy::GAMES, 3},
        {CAccessCopy::OUTCOMES, 3 + 2 + 4},
        {CAccessCopy::SCORES, 2},
        {CAccessCopy::CLASS_ROWS, 1 + 1 + 2}, // best, the answer to her request, two history rows
    };
    for (const Expected& e : expected)
    {
        const std::string csv = dir + "/auskunft/" + CAccessCopy::FILES[e.kind];
        SCOPED_TRACE(csv);
        const std::vector<std::string> rows = CsvRows(csv);
        EXPECT_EQ(e.rows, static_cast<long long>(rows.size())) << test::ReadFile(csv);
        for (const std::string& row : rows)
        {
            // Position 0 means that every row begins with its origin, the column "herkunft" of the
            // header. The three checks after it look for the other children, among them the two
            // whose names are close to Kira's.
            EXPECT_EQ(0u, row.find("\"dieser Rechner: " + file.path + "\"")) << row;
            EXPECT_EQ(std::string::npos, row.find("Leo")) << row;
            EXPECT_EQ(std::string::npos, row.find("kira")) << row;
            EXPECT_EQ(std::string::npos, row.find("Kira 2")) << row;
        }
    }
    EXPECT_NE(std::string::npos, test::ReadFile(dir + "/auskunft/spiele.csv").find("herkunft,id,name,started,ended"));
    const std::vector<std::string> places = CsvRows(dir + "/auskunft/speicherorte.csv");
    ASSERT_EQ(4u, places.size());
    EXPECT_NE(std::string::npos, places[0].find("\"Spiele\",3,")) << places[0];
    // The oldest game ended on 31 Aug 2027 at 11:10. Until the end of 28 Feb 2029, 18 months back
    // is 28 Aug 2027 at the latest, which is before the game; on 1 Mar 2029 it is 1 Sep 2027,
    // which is after it. So the date shown is 1 March and not 28 February.
    EXPECT_NE(std::string::npos, places[0].find("18 Monate nach dem Spiel; das älteste bis 01.03.2029")) << places[0];

    const std::string page = test::ReadFile(dir + "/auskunft/" + CAccessCopy::PAGE);
    EXPECT_NE(std::string::npos, page.find("von „Kira“")) << "the page names the child";
    EXPECT_NE(std::string::npos, page.find("&lt;img src=x onerror=alert(1)&gt;"));
    // The planted value is still on the page as text, with "&lt;img" and "src=x". The patterns
    // "<img" and "src=" followed by a quote do not match that text, but would match a real
    // element.
    for (const char* forbidden : {"<script", "<img", "http:", "https:", "src=\"", "@import", "url("})
        EXPECT_EQ(std::string::npos, page.find(forbidden)) << "the page loads nothing and runs nothing: " << forbidden;
}

// The access page tells how to delete this child, with its name as the
// command takes it (a name with a blank in quotes), not a placeholder.
TEST(AdminCommand, AccessPageShowsTheDeletionOfThisChild)
{
    const std::string dir = test::MakeTempDir();
    AdminFile file(dir + "/scores.db");
    FillClass(file);
    // Each case writes to a folder of its own, as two of them ask for the same stored name. The
    // blank makes quotes necessary for the shell, and the page shows each quote as &#39;.
    const struct
    {
        const char* name;
        const char* folder;
        const char* command;
    } cases[] = {
        {"Kira", "kira", "<code>ombrelux-verwalten loeschen Kira</code>"},
        {"Kira 2", "kira2", "<code>ombrelux-verwalten loeschen &#39;Kira 2&#39;</code>"},
        {"Ki-ra 2", "kira2b", "<code>ombrelux-verwalten loeschen &#39;Kira 2&#39;</code>"}, // as the game stores it
    };
    for (const auto& c : cases)
    {
        const Result result =
            RunAdmin({"auskunft", c.name, "--output", dir + "/" + c.folder, "--database", file.path, "--local"});
        ASSERT_EQ(CAdminCommand::STATUS_OK, result.status) << c.name << ": " << result.err;
        const std::string page = test::ReadFile(dir + "/" + c.folder + "/" + CAccessCopy::PAGE);
        EXPECT_NE(std::string::npos, page.find(c.command)) << c.name << ": expected " << c.command;
        EXPECT_EQ(std::string::npos, page.find("loeschen NAME")) << c.name;
    }
}

TEST(AdminCommand, DeletionTakesTheChildFromEveryTableAndNothingElse)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        const char* input;
        int status;
        bool deleted;
        const char* said;
    };
    // The numbers in the first message are those FillClass leaves for Kira: 3 games, 9 outcomes, 2
    // score rows and 4 class rows. The second case types the name with a hyphen, and the message
    // shows the cleaned name that was searched for.
    const Case cases[] = {
        {"confirmed", {"loeschen", "Kira"}, "ja\n", 0, true, "Gelöscht auf diesem Rechner: 3 Spiele, 9 Aufgaben, "
                                                             "2 Zeilen der Bestenliste, 4 Zeilen des Klassendienstes"},
        {"with --ja, as typed on the start page", {"loeschen", "Ki-ra", "--ja"}, "", 0, true, "Gesucht wird „Kira“"},
        {"answered no", {"loeschen", "Kira"}, "nein\n", 1, false, "Nicht bestätigt. Nichts gelöscht."},
        {"no answer", {"loeschen", "Kira"}, "", 1, false, "Nicht bestätigt. Nichts gelöscht."},
        {"unknown name", {"loeschen", "Mia", "--ja"}, "", 1, false, "Kein Kind mit dem Namen „Mia“"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case needs a fresh file, since a case that deletes would leave nothing for the
        // next one.
        const std::string dir = test::MakeTempDir();
        AdminFile file(dir + "/scores.db");
        FillClass(file);
        const std::string everything = Dump(file.path, "");
        const std::string others = Dump(file.path, "Kira");
        const long long kiraRows = RowsOf(file, "Kira");
        // Without rows to begin with, the count of 0 after the deletion would prove nothing.
        ASSERT_GT(kiraRows, 0);

        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--database", file.path});
        const Result result = RunAdmin(args, c.input);
        EXPECT_EQ(c.status, result.status) << result.out << result.err;
        // Both streams are searched together, so the table need not say which of them carries the
        // message.
        EXPECT_NE(std::string::npos, (result.out + result.err).find(c.said))
            << "expected \"" << c.said << "\" in:\n" << result.out << result.err;
        if (c.deleted)
        {
            EXPECT_EQ(0, RowsOf(file, "Kira"));
            // This also finds outcomes left behind without their game. RowsOf would miss them, but
            // once Kira's games are gone Dump no longer recognises such outcomes as hers and lists
            // them, so the text would differ.
            EXPECT_EQ(others, Dump(file.path, "Kira")) << "nothing of another child changes";
        }
        else
        {
            EXPECT_EQ(everything, Dump(file.path, ""));
        }
    }
}

// A deleted child is gone from the file's bytes too, not only from its
// tables: freed pages would otherwise keep the rows for anyone to read.
TEST(AdminCommand, DeletedChildLeavesNoTraceInTheFileItself)
{
    const std::string dir = test::MakeTempDir();
    AdminFile file(dir + "/scores.db");
    // With the loop below she has 200 games, 800 outcomes and 200 score rows.
    file.Game("Zoraida", NOW - 3000, 700, 4);
    // Enough of her games that whole pages of the file fall free.
    for (int i = 1; i < 200; ++i)
        file.Game("Zoraida", NOW - 3000 + i, 700, 4);
    file.Game("Leo", NOW - 2900, 500);
    file.ClassRows("Zoraida", "Leo");
    // Shows that the name can be found as plain bytes before the deletion; otherwise its absence
    // afterwards would say nothing.
    ASSERT_NE(std::string::npos, test::ReadFile(file.path).find("Zoraida"));

    const Result result = RunAdmin({"loeschen", "Zoraida", "--ja", "--database", file.path});
    ASSERT_EQ(0, result.status) << result.out << result.err;
    const std::string bytes = test::ReadFile(file.path);
    EXPECT_EQ(std::string::npos, bytes.find("Zoraida")) << "expected no trace of the name in the file, found one";
    EXPECT_NE(std::string::npos, bytes.find("Leo")) << "expected Leo's rows to stay";
}

// No AdminFile is made here, because its constructor would create the file. The three commands
// treat the absence differently: deletion fails for want of the child, retention succeeds with
// nothing to do, and the access copy is still written and says that nothing is stored.
TEST(AdminCommand, MissingFileHasNobodyToDeleteAndNothingToExpire)
{
    const std::string dir = test::MakeTempDir();
    const Result deletion = RunAdmin({"loeschen", "Kira", "--ja", "--database", dir + "/scores.db"});
    EXPECT_EQ(CAdminCommand::STATUS_FAILED, deletion.status);
    EXPECT_NE(std::string::npos, deletion.err.find("Kein Kind")) << deletion.err;
    const Result retention = RunAdmin({"aufbewahrung", "--database", dir + "/scores.db"});
    EXPECT_EQ(CAdminCommand::STATUS_OK, retention.status) << retention.err;
    const Result access = RunAdmin({"auskunft", "Kira", "--output", dir + "/a", "--database", dir + "/scores.db"});
    EXPECT_EQ(CAdminCommand::STATUS_OK, access.status) << access.err;
    EXPECT_NE(std::string::npos, access.err.find("nichts gespeichert")) << access.err;
    EXPECT_NE(std::string::npos, test::ReadFile(dir + "/a/auskunft.html").find("nichts gespeichert"));
    // Checked last, after all three commands, since opening a missing database with sqlite3_open
    // would by default create it.
    EXPECT_FALSE(test::FileExists(dir + "/scores.db")) << "the tool never makes the game's file";
}

namespace
{

// The deadline clock of the busy test: each look at it is 100 ms later; at
// the look releaseAt the other program lets the file go.
DeadlineTime fakeNow{};
// Counts the calls of FakeClock and is set back for each case. fakeNow runs on from case to case,
// which does no harm because a deadline depends on the time passed, not on the starting point.
int looks = 0;
// looks is at least 1 when compared, so -1 never matches and the file stays held.
int releaseAt = -1;
sqlite3* holder = nullptr;

// Lets the wait pass without real time: 5 seconds are 50 looks. With releaseAt 20 the commit comes
// after about two seconds of that time, well before the deadline.
DeadlineTime FakeClock()
{
    if (++looks == releaseAt && holder != nullptr)
        sqlite3_exec(holder, "commit;", nullptr, nullptr, nullptr);
    fakeNow += std::chrono::milliseconds(100);
    return fakeNow;
}

} // namespace

TEST(AdminCommand, FileHeldByAnotherProgramIsWaitedForThenRefusedUnchanged)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        int releaseAt; // the clock's look at which the other program commits; -1 never
        int status;
    };
    const Case cases[] = {
        {"deletion, held throughout", {"loeschen", "Kira", "--ja"}, -1, 1},
        {"retention, held throughout", {"aufbewahrung"}, -1, 1},
        {"deletion, let go within the wait", {"loeschen", "Kira", "--ja"}, 20, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string dir = test::MakeTempDir();
        AdminFile file(dir + "/scores.db");
        FillClass(file);
        // Gives the retention case something it would delete, so that the unchanged file shows the
        // refusal and not a lack of old games.
        file.Game("Leo", 1000000000, 100); // long past any retention period
        const std::string before = Dump(file.path, "");

        ASSERT_EQ(SQLITE_OK, sqlite3_open(file.path.c_str(), &holder));
        // "begin immediate" takes the write lock at once but lets others read. The tool can thus
        // look up the child and is stopped when it wants to write.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "begin immediate;", nullptr, nullptr, nullptr));
        looks = 0;
        releaseAt = c.releaseAt;
        SetDeadlineClockSource(FakeClock);
        SetCalendarNowSource([] { return NOW; });
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--database", file.path});
        const Result result = RunAdmin(args);
        // Both sources go back to the real clocks straight after the run, before any check, so
        // that later tests do not see the fake time.
        SetDeadlineClockSource(nullptr);
        SetCalendarNowSource(nullptr);
        // In the case that let the file go, the transaction is already committed and this fails
        // without effect; in the others it releases the lock before the file is dumped.
        sqlite3_exec(holder, "rollback;", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        holder = nullptr;

        EXPECT_EQ(c.status, result.status) << result.out << result.err;
        if (c.status == 0)
        {
            EXPECT_EQ(0, RowsOf(file, "Kira"));
            continue;
        }
        EXPECT_NE(std::string::npos, result.err.find("von einem anderen Programm benutzt; nach 5 Sekunden"))
            << result.err;
        // Each look adds 100 ms, so fewer looks than this would mean the command gave up before
        // its deadline.
        EXPECT_GE(looks, CAdminFile::WAIT_MS / 100) << "waited the whole deadline before giving up";
        EXPECT_EQ(before, Dump(file.path, ""));
    }
}

TEST(AdminRetention, SettingFileSaysTheMonthsOrNothingIsGuessed)
{
    struct Case
    {
        const char* text;
        int months; // -1: refused
    };
    // The accepted range is 1 to 120, tested at both ends and one step beyond each. Blanks around
    // key and value and a carriage return are allowed, but the whole value must be a number, so
    // "6x" is refused and not read as 6. An unknown key is an error too.
    const Case cases[] = {
        {"", 18},
        {"# Aufbewahrung der Spiele\n\nmonate = 6\n", 6},
        {"monate=120\r\n", 120},
        {"  monate =  1  ", 1},
        {"monate = 0", -1},
        {"monate = 121", -1},
        {"monate = 6x", -1},
        {"monate = -6", -1},
        {"monate =", -1},
        {"jahre = 1", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        int months = 0;
        std::string error;
        EXPECT_EQ(c.months > 0, CRetentionSetting::Parse(c.text, months, error)) << error;
        if (c.months > 0)
            EXPECT_EQ(c.months, months);
        else
            EXPECT_NE(std::string::npos, error.find("nicht verstanden")) << error;
    }
    const std::string dir = test::MakeTempDir();
    int months = 0;
    std::string error;
    EXPECT_TRUE(CRetentionSetting::Read(dir + "/fehlt.conf", months, error));
    EXPECT_EQ(CRetentionSetting::DEFAULT_MONTHS, months) << "no file: 18 months";
    // A setting that exists but cannot be read is kept apart from a missing one: falling back to
    // 18 months here could delete games that the unread setting means to keep.
    EXPECT_FALSE(CRetentionSetting::Read(dir, months, error)) << "a folder is not a setting";

    // A wrong setting deletes nothing.
    AdminFile file(dir + "/scores.db");
    // This game ended in 2001, beyond even the longest period of 120 months, so its survival shows
    // that the wrong setting stopped the deletion.
    file.Game("Leo", 1000000000, 100);
    test::WriteFile(dir + "/aufbewahrung.conf", "monate = zwei\n");
    const Result result = RunAdmin({"aufbewahrung", "--database", file.path, "--einstellungen",
                                    dir + "/aufbewahrung.conf"});
    EXPECT_EQ(CAdminCommand::STATUS_FAILED, result.status);
    EXPECT_NE(std::string::npos, result.err.find("Nichts gelöscht")) << result.err;
    EXPECT_EQ(1, file.Count("select count(*) from games"));

    // An access copy by someone who cannot read the setting (a teacher or
    // parent: /etc/ombrelux is the class service's) says so and is written.
    const Result access = RunAdmin({"auskunft", "Leo", "--output", dir + "/a", "--database", file.path,
                                    "--einstellungen", dir});
    // The folder passed as the setting cannot be read as a file whatever rights the test runs
    // with. Retention must stop in such a case, but an access copy deletes nothing and goes on.
    EXPECT_EQ(CAdminCommand::STATUS_OK, access.status) << access.err;
    EXPECT_NE(std::string::npos, access.err.find("nennt die Aufbewahrungsfrist dieses Rechners nicht")) << access.err;
    EXPECT_NE(std::string::npos, test::ReadFile(dir + "/a/speicherorte.csv").find("für diesen Benutzer nicht lesbar"));
}

// The cutoff keeps the time of day and goes back by months; where the target month is shorter, the
// day becomes its last one.
TEST(AdminRetention, CutoffCountsCalendarMonthsInUtcAsTheClassServer)
{
    struct Case
    {
        long long now;
        int months;
        long long cutoff;
    };
    const Case cases[] = {
        {NOW, 6, CUTOFF_6},                    // 31 Aug 2027 -> 28 Feb 2027 (no leap year)
        {1835438400, 1, 1832760000},           // 29 Feb 2028 12:00 -> 29 Jan 2028
        {1838116800, 1, 1835438400},           // 31 Mar 2028 12:00 -> 29 Feb 2028 (leap year)
        {1830297600, 18, 1782864000},          // 1 Jan 2028 00:00 -> 1 Jul 2026
        {1830297599, 1, 1827619199},           // 31 Dec 2027 23:59:59 -> 30 Nov 2027 23:59:59
        {1830297600, 120, 1514764800},         // 1 Jan 2028 -> 1 Jan 2018
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.now) + " minus " + std::to_string(c.months));
        EXPECT_EQ(c.cutoff, CRetentionSetting::Cutoff(c.now, c.months));
        // Treats the cutoff as the end of a game and asks when that game falls due. For 1 Jul 2026
        // 00:00:00 and 18 months this is 1 Jan 2028 00:00:01: a second earlier the cutoff equals
        // the game's end, and a game at the cutoff is still kept.
        const long long until = CRetentionSetting::KeptUntil(c.cutoff, c.months);
        EXPECT_GT(CRetentionSetting::Cutoff(until, c.months), c.cutoff) << "gone once kept-until has come";
        EXPECT_LE(CRetentionSetting::Cutoff(until - 1, c.months), c.cutoff) << "kept a second before";
    }
}

TEST(AdminRetention, GamesPastTheCutoffGoWithTheirApplesAndScoresAndTheRestStays)
{
    const std::string dir = test::MakeTempDir();
    AdminFile file(dir + "/scores.db");
    file.Exec("insert into scores(name, score) values('Alt', 50);"); // from before the record: no game
    file.Game("Ada", CUTOFF_6 - 1, 300);                            // a second too old
    file.Game("Ada", CUTOFF_6, 400);                                // at the cutoff: kept
    file.Game("Ben", CUTOFF_6 - 86400, 200, 2, false);              // left with F2: no score row
    file.Game("Ben", CUTOFF_6 + 1, 500);
    file.ClassRows("Ada", "Ben");
    // The two history rows are alike, so the smaller id picks one of them. Ten seconds before the
    // cutoff is enough to make it expire while its twin stays.
    file.Exec("update classHistory set gameStarted = " + std::to_string(CUTOFF_6 - 10) +
              " where id = (select min(id) from classHistory);");
    test::WriteFile(dir + "/aufbewahrung.conf", "monate = 6\n");

    SetCalendarNowSource([] { return NOW; });
    const Result result = RunAdmin({"aufbewahrung", "--database", file.path, "--einstellungen",
                                    dir + "/aufbewahrung.conf"});
    // Reset before the ASSERT below, which leaves the test when it fails and would otherwise keep
    // the fixed time for the tests that follow.
    SetCalendarNowSource(nullptr);
    ASSERT_EQ(CAdminCommand::STATUS_OK, result.status) << result.err;
    // The 2 games are Ada's first and Ben's first, with 3 + 2 = 5 outcomes. The 2 score rows are
    // Ada's 300 and the 50 of Alt, which has no game; Ben's expired game had none. The one class
    // row is the aged history row.
    EXPECT_NE(std::string::npos, result.out.find("vor 28.02.2027 12:00:00 UTC endete: 2 Spiele, 5 Aufgaben, 2 Zeilen "
                                                 "der Bestenliste, 1 Zeilen des Klassendienstes"))
        << result.out;

    EXPECT_EQ(2, file.Count("select count(*) from games"));
    EXPECT_EQ(0, file.Count("select count(*) from games where ended < " + std::to_string(CUTOFF_6)));
    // Looks for outcomes whose game was deleted without them; the total in the next check would
    // not say which ones are left.
    EXPECT_EQ(0, file.Count("select count(*) from outcomes where game not in (select id from games)"));
    EXPECT_EQ(6, file.Count("select count(*) from outcomes"));
    EXPECT_EQ(2, file.Count("select count(*) from scores")) << "the kept games' scores stay";
    // Of the four scores 50, 300, 400 and 500, no other two add up to 900, so count and sum
    // together show which rows stayed.
    EXPECT_EQ(400 + 500, file.Count("select sum(score) from scores"));
    EXPECT_EQ(1, file.Count("select count(*) from classHistory"));

    // Run again the same day: nothing more goes.
    SetCalendarNowSource([] { return NOW; });
    const Result again = RunAdmin({"aufbewahrung", "--database", file.path, "--einstellungen",
                                   dir + "/aufbewahrung.conf"});
    SetCalendarNowSource(nullptr);
    EXPECT_NE(std::string::npos, again.out.find("endete: 0 Spiele")) << again.out;
}
