// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "scores/CDBConnection.h"
#include "scores/SanitizeName.h"

namespace
{

// Runs name cleaning and the SQLite highscore connection against real files in a temporary folder.
// The name test feeds a table of inputs straight to SanitizeName. The connection tests get their
// paths from a shared fixture, open a CDBConnection there, store and query through it, and often
// look at the same file through a second SQLite handle. Standard error is captured around the
// calls, so the wording of a report and its absence are both checked. The last test uses the
// connection that the game itself has opened.
const char* const UNAVAILABLE_NAME = "Keine Highscore Anzeige!";
const char* const UNAVAILABLE_POINTS = "Fehler";

// The whole text one failure writes to standard error. Tests compare it with the full capture, so
// a second report or a stray line fails them too.
std::string Report(const std::string& sqliteMessage, const std::string& reason)
{
    return "Datenbankfehler: " + sqliteMessage + "\nFehler: " + reason + "\n";
}

// The size check comes first because rows[0] must not be read from an empty vector. ASSERT leaves
// only this helper; the calling test goes on.
void ExpectUnavailable(const std::vector<HighscoreRow>& rows)
{
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(UNAVAILABLE_NAME, rows[0].name);
    EXPECT_EQ(UNAVAILABLE_POINTS, rows[0].points);
}

// Runs SQL on a connection of the test's own; fails the test when it fails.
void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(SQLITE_OK, result) << sql << ": " << (error != nullptr ? error : "");
    // SQLite allocates the message, so SQLite must free it. On success the pointer is still null,
    // which sqlite3_free accepts.
    sqlite3_free(error);
}

// Prepares a file before the connection under test opens it. The handle is closed again at once,
// so no lock of the test's own is left behind.
void ExecOnFile(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    Exec(db, sql);
    sqlite3_close(db);
}

} // namespace

// ---------------------------------------------------------------- names

TEST(SanitizeName, KeepsOnlyAsciiLettersDigitsAndBlanks)
{
    // A name is cleaned byte by byte: an umlaut in UTF-8 is two bytes above 0x7F and both vanish,
    // so "J\xC3\xB6rg 2" becomes "Jrg 2".
    struct Case
    {
        std::string typed;
        std::string stored;
    };
    // "noname" stands in only when nothing is left: three blanks stay three blanks, while a name
    // of nothing but punctuation is replaced. Of the white space only the blank survives; tab and
    // line breaks go. The case with a zero byte passes its length 3, as the string would otherwise
    // end after "A".
    const Case cases[] = {
        {"Anna-Lena", "AnnaLena"},
        {"abcXYZ0189", "abcXYZ0189"},
        {"  Max  ", "  Max  "},
        {"   ", "   "},
        {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "noname"}, // ÄÖÜäöüß
        {"J\xC3\xB6rg 2", "Jrg 2"},
        {"!?.,-_#*+~", "noname"},
        {"", "noname"},
        {"Tab\tName\n\r\x01\x1b\x7f", "TabName"},
        {"O'Brien", "OBrien"},
        {"Say \"hi\"", "Say hi"},
        {"x'); drop table scores; --", "x drop table scores "},
        {std::string("A\0B", 3), "AB"},
        {"\xFF\xFE", "noname"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stored, SanitizeName(c.typed)) << "typed \"" << c.typed << "\"";
}

// ---------------------------------------------------------------- connection

class ScoreDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the temporary folder is created here. The score folder and the file are just paths
        // until a test calls MakeFolder or OpenFresh, which lets one test run without them.
        dir = test::MakeTempDir();
        folder = dir + "/Kvimbo/score";
        path = folder + "/scores.db";
    }

    void TearDown() override
    {
        // Runs after the test body has ended, so connections that are locals of the test are
        // already destroyed when the files go.
        test::RemoveTree(dir);
    }

    void MakeFolder()
    {
        // With -p both levels, Kvimbo and score, are made in one call, and the quotes keep a path
        // with blanks in one piece.
        ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    }

    // A connection opened on a fresh file; nothing reported.
    void OpenFresh(CDBConnection& connection)
    {
        MakeFolder();
        // The capture has to start before Open, or a report from it would escape the check for
        // silence.
        StderrCapture capture;
        ASSERT_TRUE(connection.Open(path.c_str()));
        ASSERT_EQ("", capture.Stop());
    }

    // Root of everything a test writes; removing it in TearDown removes the folder and the
    // database with it.
    std::string dir;
    std::string folder;
    std::string path;
};

TEST_F(ScoreDatabase, OpenOnAFreshFolderCreatesTheFileWithAnEmptyTable)
{
    CDBConnection connection;
    OpenFresh(connection);
    // A failed ASSERT inside OpenFresh does not stop this test, so the handle is checked again
    // before SQLite gets it.
    ASSERT_NE(nullptr, connection.db);
    EXPECT_TRUE(test::FileExists(path));

    // id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0
    sqlite3_stmt* statement = nullptr;
    // In each row of table_info, column 1 is the name, 2 the type, 4 the default and 5 the place
    // in the primary key. The default is null for a column without one, shown here as "-".
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(connection.db, "pragma table_info(scores)", -1,
                                            &statement, nullptr));
    std::vector<std::string> columns;
    while (sqlite3_step(statement) == SQLITE_ROW)
    {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const char* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        const char* fallback = reinterpret_cast<const char*>(sqlite3_column_text(statement, 4));
        // The text pointers are valid only until the next step, so they are copied into a string
        // within the loop.
        columns.push_back(std::string(name) + " " + type + " default=" +
                          (fallback != nullptr ? fallback : "-") +
                          " pk=" + std::to_string(sqlite3_column_int(statement, 5)));
    }
    sqlite3_finalize(statement);
    const std::vector<std::string> expected = {"id INTEGER default=- pk=1",
                                               "name TEXT default=- pk=0",
                                               "score INTEGER default=0 pk=0"};
    EXPECT_EQ(expected, columns);

    // An empty table gives no rows at all, unlike a failure, which gives the one unavailable row.
    EXPECT_TRUE(connection.QueryHighscores().empty());
    EXPECT_TRUE(connection.rows.empty());
}

TEST_F(ScoreDatabase, OpenKeepsTheRowsOfAnExistingFile)
{
    {
        // The inner block destroys the first connection before the second opens, so the row can
        // only come from the file.
        CDBConnection first;
        OpenFresh(first);
        ASSERT_TRUE(first.InsertScore("Mia", 400));
    }
    CDBConnection second;
    StderrCapture capture;
    ASSERT_TRUE(second.Open(path.c_str()));
    const std::vector<HighscoreRow> rows = second.QueryHighscores();
    EXPECT_EQ("", capture.Stop());
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("Mia", rows[0].name);
    EXPECT_EQ(":   0000400", rows[0].points);
}

TEST_F(ScoreDatabase, MissingFolderReportsOnceAndLeavesTheGameWithoutHighscores)
{
    // Kvimbo exists, score below it does not; neither is ever created.
    ASSERT_EQ(0, std::system(("mkdir -p '" + dir + "/Kvimbo'").c_str()));
    CDBConnection connection;
    StderrCapture openCapture;
    // SQLite creates a missing file but not a missing folder, so the open itself fails here.
    EXPECT_FALSE(connection.Open(path.c_str()));
    EXPECT_EQ(Report("unable to open database file", "SQLite Datenbankfehler"), openCapture.Stop());
    EXPECT_EQ(nullptr, connection.db);
    EXPECT_FALSE(test::FileExists(folder));
    EXPECT_FALSE(test::FileExists(path));

    // A second capture keeps the later calls apart from the open. The insert stands between two
    // queries to show that it neither reports nor disturbs the unavailable row.
    StderrCapture laterCapture;
    ExpectUnavailable(connection.QueryHighscores());
    ExpectUnavailable(connection.rows);
    EXPECT_FALSE(connection.InsertScore("Mia", 400));
    ExpectUnavailable(connection.QueryHighscores());
    EXPECT_EQ("", laterCapture.Stop()) << "only the failed open is reported";
    EXPECT_FALSE(test::FileExists(path));
}

TEST_F(ScoreDatabase, FileThatIsNoDatabaseOpensButEveryStatementReports)
{
    MakeFolder();
    std::string garbage;
    // 200 lines of 29 bytes make 5800 bytes, more than the 100-byte header SQLite looks for, so
    // the file is rejected for its content and not taken for an empty one.
    for (int i = 0; i < 200; ++i)
        garbage += "this is not a score database\n";
    test::WriteFile(path, garbage);

    CDBConnection connection;
    StderrCapture openCapture;
    // SQLite reads the header only when the first statement runs. Open therefore gets its handle,
    // and the failure appears when the table is to be created.
    EXPECT_TRUE(connection.Open(path.c_str())) << "the file is open even without its table";
    EXPECT_EQ(Report("file is not a database", "Kann Datenbanktabelle nicht anlegen"),
              openCapture.Stop());
    EXPECT_NE(nullptr, connection.db);

    StderrCapture queryCapture;
    ExpectUnavailable(connection.QueryHighscores());
    EXPECT_EQ(Report("file is not a database", "Kann Highscore nicht ermitteln"),
              queryCapture.Stop());

    StderrCapture insertCapture;
    EXPECT_FALSE(connection.InsertScore("Mia", 400));
    EXPECT_EQ(Report("file is not a database", "Kann Highscore nicht schreiben"),
              insertCapture.Stop());
    // The failed create, select and insert must leave a foreign file byte for byte as it was.
    EXPECT_EQ(garbage, test::ReadFile(path));
}

TEST_F(ScoreDatabase, InsertStoresTheSanitisedNameAndTheScoreAsBound)
{
    CDBConnection connection;
    OpenFresh(connection);
    StderrCapture capture;
    EXPECT_TRUE(connection.InsertScore("Anna-Lena", 1200));
    EXPECT_TRUE(connection.InsertScore("x'); drop table scores; --", 300));
    // An empty name and a score of 0 are still stored as a row, under "noname".
    EXPECT_TRUE(connection.InsertScore("", 0));
    EXPECT_TRUE(connection.InsertScore("\xC3\x9C\xC3\x9F", -5)); // only umlauts
    EXPECT_TRUE(connection.InsertScore("  Max  ", INT_MAX));
    EXPECT_TRUE(connection.InsertScore("Min", INT_MIN));
    EXPECT_EQ("", capture.Stop());

    // Read back from the file by its path, not through the rows the connection keeps. The expected
    // list is in the order of the inserts.
    const std::vector<StoredScore> stored = ReadStoredScores(path);
    const std::vector<std::pair<std::string, long long>> expected = {
        {"AnnaLena", 1200}, {"x drop table scores ", 300}, {"noname", 0},
        {"noname", -5},     {"  Max  ", INT_MAX},          {"Min", INT_MIN}};
    // Has to be an ASSERT: with fewer rows than expected the loop below would index past the end.
    ASSERT_EQ(expected.size(), stored.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, stored[i].name) << "row " << i;
        EXPECT_EQ(expected[i].second, stored[i].score) << "row " << i;
    }

    // The score is stored as a number, so it sorts as one.
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(connection.db,
                                            "select count(*) from scores where typeof(score) = "
                                            "'integer' and typeof(name) = 'text'",
                                            -1, &statement, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
    // The count covers only rows with both types right, so 6 means that all six inserts passed.
    EXPECT_EQ(6, sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
}

TEST_F(ScoreDatabase, PointsShowAColonThreeBlanksAndAtLeastSevenDigits)
{
    struct Case
    {
        int score;
        const char* points;
    };
    // Seven is a minimum width that includes the sign: -5 becomes "-000005", while the eight
    // digits of 12345678 are not cut.
    const Case cases[] = {
        {0, ":   0000000"},        {7, ":   0000007"},      {1234567, ":   1234567"},
        {12345678, ":   12345678"}, {INT_MAX, ":   2147483647"}, {-5, ":   -000005"},
    };
    CDBConnection connection;
    OpenFresh(connection);
    for (const Case& c : cases)
    {
        // Without emptying the table, a higher score of an earlier case would stay on top: -5
        // would never be rows[0].
        Exec(connection.db, "delete from scores");
        ASSERT_TRUE(connection.InsertScore("Ben", c.score));
        const std::vector<HighscoreRow> rows = connection.QueryHighscores();
        ASSERT_EQ(1u, rows.size()) << "score " << c.score;
        EXPECT_EQ("Ben", rows[0].name);
        EXPECT_EQ(c.points, rows[0].points) << "score " << c.score;
    }
}

TEST_F(ScoreDatabase, QueryGivesTheBestThreeBestFirst)
{
    CDBConnection connection;
    OpenFresh(connection);
    // The order of the inserts is neither rising nor falling, so only sorting by score gives 900,
    // 700, 500. Each name carries its score, which shows a name paired with the wrong points.
    for (int score : {300, 900, 100, 700, 500})
        ASSERT_TRUE(connection.InsertScore("P" + std::to_string(score), score));

    const std::vector<HighscoreRow> rows = connection.QueryHighscores();
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("P900", rows[0].name);
    EXPECT_EQ(":   0000900", rows[0].points);
    EXPECT_EQ("P700", rows[1].name);
    EXPECT_EQ(":   0000700", rows[1].points);
    EXPECT_EQ("P500", rows[2].name);
    EXPECT_EQ(":   0000500", rows[2].points);

    // Each query replaces the rows of the last one.
    ASSERT_EQ(3u, connection.rows.size());
    // Leaves only the row with 100. The connection's own list must shrink from three to one, not
    // keep the old second and third row.
    Exec(connection.db, "delete from scores where score > 100");
    const std::vector<HighscoreRow> fewer = connection.QueryHighscores();
    ASSERT_EQ(1u, fewer.size());
    EXPECT_EQ("P100", fewer[0].name);
    EXPECT_EQ(1u, connection.rows.size());
}

TEST_F(ScoreDatabase, StoredNamesAreShownWithAtMostTheirFirst19Bytes)
{
    CDBConnection connection;
    OpenFresh(connection);
    // Written by hand (or by another program): the game never stores these.
    Exec(connection.db, "insert into scores(name, score) values"
                        "('ABCDEFGHIJKLMNOPQRSTUVWXYZ', 300),"
                        "('ABCDEFGHIJKLMNOPQRS', 200),"
                        "(null, 100)");
    // The first name has 26 letters and is cut after S, the 19th; the second has exactly 19 and
    // stays whole. Scores 300, 200 and 100 fix the order.
    const std::vector<HighscoreRow> rows = connection.QueryHighscores();
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRS", rows[0].name);
    EXPECT_EQ(":   0000300", rows[0].points);
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRS", rows[1].name);
    EXPECT_EQ("", rows[2].name) << "a missing name shows as nothing";
    EXPECT_EQ(":   0000100", rows[2].points);

    // The stored row itself is unchanged.
    const std::vector<StoredScore> stored = ReadStoredScores(path);
    ASSERT_EQ(3u, stored.size());
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVWXYZ", stored[0].name);
}

TEST_F(ScoreDatabase, QueryFailingAfterTheFirstRowGivesOnlyTheUnavailableRow)
{
    MakeFolder();
    // The second best name is longer than the game reads; walking the index
    // on score, the first row (900) comes out before the second fails.
    ExecOnFile(path, "create table scores(id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);"
                     "create index scoresByScore on scores(score);"
                     "insert into scores(name, score) values('Ada', 900), (printf('%.*c', 2000000, 'x'), 700),"
                     " ('Cem', 500);");
    CDBConnection connection;
    StderrCapture openCapture;
    ASSERT_TRUE(connection.Open(path.c_str()));
    EXPECT_EQ("", openCapture.Stop()) << "the table exists, nothing to create";

    StderrCapture queryCapture;
    // Ada's row has already been read when the second one fails. It must be dropped, so that no
    // half list is shown as if it were complete.
    const std::vector<HighscoreRow> rows = connection.QueryHighscores();
    EXPECT_EQ(Report("string or blob too big", "Kann Highscore nicht ermitteln"), queryCapture.Stop());
    ExpectUnavailable(rows);
    // The list kept in the connection must match the returned one, also after a failure.
    ExpectUnavailable(connection.rows);
}

TEST_F(ScoreDatabase, ReportsAreCutToTheirTwoBuffers)
{
    // A named check refuses every insert, and SQLite's message names it; the
    // message goes into a 1024-byte buffer behind "Datenbankfehler: ", and
    // that text with the reason into a second one.
    struct Case
    {
        // Length of the constraint's name, which sets the length of SQLite's message: the name
        // plus the 25 bytes of "CHECK constraint failed: ".
        std::size_t length;
        std::string report;
    };
    const std::string prefix = "Datenbankfehler: ";
    const std::string check = "CHECK constraint failed: ";
    // A 1024-byte buffer holds 1023 bytes of text. In the second case 17 bytes of prefix and 1000
    // of message make 1017; a line break and "Fehle" fill the last six. The closing line break is
    // added after the cut, so it appears even in the third case.
    const Case cases[] = {
        {4, Report(check + "xxxx", "Kann Highscore nicht schreiben")},
        // 1017 bytes of message text: the reason line is cut after "Fehle".
        {1000 - check.size(), prefix + check + std::string(1000 - check.size(), 'x') + "\nFehle\n"},
        // The first buffer is full (1023 bytes): no room for the reason at all.
        {2000, prefix + check + std::string(1023 - prefix.size() - check.size(), 'x') + "\n"},
    };
    CDBConnection connection;
    OpenFresh(connection);
    for (const Case& c : cases)
    {
        // The new table accepts only scores below 0, so the insert of 400 is refused with the
        // constraint's name in the message.
        Exec(connection.db, "drop table scores; create table scores(id INTEGER PRIMARY KEY, name TEXT, "
                            "score INTEGER DEFAULT 0, constraint " +
                                std::string(c.length, 'x') + " check (score < 0));");
        StderrCapture capture;
        EXPECT_FALSE(connection.InsertScore("Mia", 400));
        EXPECT_EQ(c.report, capture.Stop()) << "message of " << c.length << " bytes";
    }
    EXPECT_TRUE(ReadStoredScores(path).empty());
}

TEST_F(ScoreDatabase, InsertWaitsWhileAnotherCopyOfTheGameHoldsTheFile)
{
    CDBConnection connection;
    OpenFresh(connection);

    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    // An exclusive transaction keeps other connections from reading or writing until it is
    // committed, so the insert below cannot succeed at once.
    Exec(other, "begin exclusive; insert into scores(name, score) values('Other', 5);");

    // The other copy commits 200 ms into the wait, on the deadline clock.
    test::DeadlineClockInHand clock(10);
    bool committed = false;
    // Runs whenever the waiting code looks at the clock. Once the commit has succeeded the flag
    // stops a second one, which would fail without an open transaction and set the flag back to
    // false.
    clock.onLook = [other, &committed](long long ms) {
        if (ms >= 200 && !committed)
            committed = sqlite3_exec(other, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    StderrCapture capture;
    const bool stored = connection.InsertScore("Mine", 10);
    const std::string report = capture.Stop();
    sqlite3_close(other);

    // True only if the insert was still waiting at 200 ms; had it given up earlier, no look at the
    // clock would have reached the commit.
    EXPECT_TRUE(committed);
    EXPECT_TRUE(stored);
    EXPECT_EQ("", report);
    const std::vector<StoredScore> rows = ReadStoredScores(path);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("Other", rows[0].name);
    EXPECT_EQ("Mine", rows[1].name);
    EXPECT_EQ(10, rows[1].score);
}

// ---------------------------------------------------------------- in the game

using GameScoreDatabase = GameFixture;

TEST_F(GameScoreDatabase, LoadOpensTheFileBelowTheDataFolder)
{
    // The test opens nothing itself: the handle must come from the game's own start in the
    // fixture.
    EXPECT_NE(nullptr, CDBConnection::GetInstance()->db);
    EXPECT_TRUE(test::FileExists(databasePath));
    EXPECT_TRUE(ReadStoredScores(databasePath).empty());
}
