// SPDX-License-Identifier: GPL-3.0-or-later
// The report's reading of scores.db: read-only, never creating or changing
// the file, telling a missing or broken file from an old database without
// the record, and giving back every outcome in the order the page needs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <set>

#include "RecordFixture.h"
#include "TestSupport.h"
#include "scores/CLearningRecordReader.h"

namespace
{

// Checks CLearningRecordReader against small databases that each test writes into a temporary
// folder of its own. A test prepares the file, opens it with a reader, and goes on to ReadOutcomes
// or ReadBestScores once Open has returned READ_OK. A failed Open leaves its message in the
// reader's error field, while odd rows inside a readable database are dropped or partly blanked
// without failing the read. Folder listings, file bytes and time stamps taken before and after
// show whether reading left traces.
class RecordReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is new but the database is just a path; whether a file, a folder or nothing
        // stands there is up to the test.
        dir = test::MakeTempDir();
        db = dir + "/scores.db";
    }
    void TearDown() override
    {
        // Some tests take permissions away from the file, so the usual mode is put back before the
        // folder is removed. The result is not looked at, as there may be no file.
        chmod(db.c_str(), 0644);
        test::RemoveTree(dir);
    }

    // The names are compared before and after a read. A set makes the order in which readdir
    // returns them irrelevant.
    std::set<std::string> FolderEntries() const
    {
        std::set<std::string> entries;
        DIR* folder = opendir(dir.c_str());
        if (folder == nullptr)
            return entries;
        // Skipping names with a leading dot leaves out "." and "..". An SQLite journal would still
        // be listed, since its name begins with that of the database.
        while (dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.')
                entries.insert(entry->d_name);
        closedir(folder);
        return entries;
    }

    std::string dir;
    std::string db;
};

// All three cases must fail in Open already, each with a message that names its own cause and the
// path, so that a user can tell a wrong path from a broken file.
TEST_F(RecordReader, MissingGarbageOrFolderFailsWithItsOwnSentence)
{
    struct
    {
        const char* what;
        const char* bytes; // nullptr: no file at all
        bool folder;
        // A part of the German message, searched for as a substring, so the words around it may
        // change.
        const char* sentence;
    } const cases[] = {
        {"missing file", nullptr, false, "gibt es nicht"},
        {"not a database", "this is not an SQLite file, only text that is long enough to look like one", false,
         "keine Datenbank"},
        {"a folder", nullptr, true, "keine Datei"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a folder under the same name, so each case gets
        // a fresh folder.
        test::RemoveTree(dir);
        dir = test::MakeTempDir();
        db = dir + "/scores.db";
        if (c.bytes != nullptr)
            test::WriteFile(db, c.bytes);
        if (c.folder)
        {
            ASSERT_EQ(0, mkdir(db.c_str(), 0755));
        }
        // Taken after the case has been set up, so any difference later comes from the reader.
        const std::set<std::string> before = FolderEntries();

        CLearningRecordReader reader;
        EXPECT_EQ(CLearningRecordReader::READ_FAILED, reader.Open(db));
        EXPECT_NE(std::string::npos, reader.error.find(c.sentence))
            << "expected \"" << c.sentence << "\" in the message, got: " << reader.error;
        EXPECT_NE(std::string::npos, reader.error.find(db)) << "expected the path in: " << reader.error;
        // For the missing file this is the main check: opening an SQLite database with permission
        // to create it could leave a new file here.
        EXPECT_EQ(before, FolderEntries()) << "the reader made or removed a file";
        if (c.bytes != nullptr)
        {
            EXPECT_EQ(c.bytes, test::ReadFile(db));
        }
    }
}

TEST_F(RecordReader, UnreadableFileFails)
{
    // Permission bits do not stop root from reading, so the failure expected below would not
    // happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    // The database itself is in order, which leaves the file mode as the one reason for Open to
    // fail.
    test::WriteScoresOnlyDatabase(db, {{"Anna", 100}});
    ASSERT_EQ(0, chmod(db.c_str(), 0));
    CLearningRecordReader reader;
    EXPECT_EQ(CLearningRecordReader::READ_FAILED, reader.Open(db));
    EXPECT_NE(std::string::npos, reader.error.find("kann nicht gelesen werden")) << reader.error;
}

// Having no record is not an error. Open succeeds in all three cases, and ReadOutcomes then tells
// a database without the record's tables from one whose tables are still empty.
TEST_F(RecordReader, DatabaseWithoutRecordOrWithEmptyRecordHasNoOutcomes)
{
    // An old database (only scores), an empty file as a fresh install leaves
    // it, and a record with its tables but no rows yet.
    struct
    {
        const char* what;
        CLearningRecordReader::ReadStatus expected;
    } const cases[] = {
        {"only scores", CLearningRecordReader::READ_NO_RECORD},
        {"empty file", CLearningRecordReader::READ_NO_RECORD},
        {"empty record", CLearningRecordReader::READ_OK},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share one path, so the file of the previous case goes first. In the first
        // round there is nothing to remove, and the result is ignored.
        std::remove(db.c_str());
        const std::string what = c.what;
        if (what == "only scores")
            test::WriteScoresOnlyDatabase(db, {{"Anna", 300}, {"Anna", 700}});
        else if (what == "empty file")
            test::WriteFile(db, "");
        else
            test::WriteRecordDatabase(db, {});

        CLearningRecordReader reader;
        // SQLite takes a file of zero bytes for an empty database, so this holds for the empty
        // file too.
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db)) << reader.error;
        std::vector<RecordedOutcome> rows;
        EXPECT_EQ(c.expected, reader.ReadOutcomes(rows)) << reader.error;
        EXPECT_TRUE(rows.empty()) << "expected no rows, got " << rows.size();
        std::map<std::string, std::vector<int>> best;
        // Scores are read independently of the record, and even the empty file, which has no
        // tables at all, gives READ_OK with no scores.
        EXPECT_EQ(CLearningRecordReader::READ_OK, reader.ReadBestScores({"Anna"}, 5, best)) << reader.error;
        // The scores were stored as 300 and then 700; they must come back best first.
        const std::vector<int> expected = what == "only scores" ? std::vector<int>{700, 300} : std::vector<int>{};
        // The index operator creates an empty list for a missing name, so a name left out and a
        // name without scores both pass.
        EXPECT_EQ(expected, best["Anna"]);
    }
}

// Two children, their games stored out of order: the reader gives every
// row ordered by name (regardless of case), game start and leaving order.
const std::vector<test::FixtureOutcome> TWO_CHILDREN = {
    {"ben", 2000, 7, 'x', 8, "answered", 4.5},
    {"Anna", 5000, 56, ':', 7, "horse", -1},
    {"Anna", 1000, 3, 'x', 4, "fell", -1},
    {"ben", 2000, 9, 'x', 9, "horse", -1},
    {"Anna", 1000, 13, 'x', 17, "answered", 12.25, 20},
    {"Carl", 3000, 2, 'x', 2, "answered", 1.0},
};

// Sorting by plain bytes would put "Carl" before "ben", as capitals come first; the expected order
// is Anna, ben, Carl. Within a child the game that started at 1000 precedes the one at 5000,
// although the later one was stored first.
TEST_F(RecordReader, TwoChildrenInNameGameAndLeavingOrder)
{
    // "ben" and "Ben" both have scores, so a lookup that ignored case would give ben the 5000.
    test::WriteRecordDatabase(db, TWO_CHILDREN,
                              {{"Anna", 500}, {"Anna", 900}, {"Anna", 100}, {"ben", 50}, {"Ben", 5000}});
    CLearningRecordReader reader;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db)) << reader.error;
    std::vector<RecordedOutcome> rows;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows)) << reader.error;
    // This has to stop the test on a wrong count, because the loop below uses the row number as an
    // index into the expected rows.
    ASSERT_EQ(6u, rows.size());

    struct
    {
        const char* name;
        long long started;
        int lhs;
        char op;
        int rhs;
        int result;
        int range;
        int kind;
        // -1 stands for no time, as for apples that fell or hit a horse.
        float seconds;
    } const expected[] = {
        {"Anna", 1000, 3, 'x', 4, 12, 10, OUTCOME_FELL, -1.0f},
        {"Anna", 1000, 13, 'x', 17, 221, 20, OUTCOME_ANSWERED, 12.25f},
        {"Anna", 5000, 56, ':', 7, 8, 10, OUTCOME_HORSE, -1.0f},
        {"ben", 2000, 7, 'x', 8, 56, 10, OUTCOME_ANSWERED, 4.5f},
        {"ben", 2000, 9, 'x', 9, 81, 10, OUTCOME_HORSE, -1.0f},
        {"Carl", 3000, 2, 'x', 2, 4, 10, OUTCOME_ANSWERED, 1.0f},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i));
        const RecordedOutcome& row = rows[i];
        EXPECT_EQ(expected[i].name, row.name);
        EXPECT_EQ(expected[i].started, row.gameStarted);
        EXPECT_EQ(expected[i].lhs, row.task.lhs);
        EXPECT_EQ(expected[i].op, row.task.op);
        EXPECT_EQ(expected[i].rhs, row.task.rhs);
        EXPECT_EQ(expected[i].result, row.task.result);
        EXPECT_EQ(expected[i].range, row.task.range);
        EXPECT_EQ(expected[i].kind, row.task.kind);
        EXPECT_FLOAT_EQ(expected[i].seconds, row.task.seconds);
    }
    // Rows 0 and 2 are Anna's games from 1000 and 5000.
    EXPECT_NE(rows[0].game, rows[2].game) << "two games of Anna read as one";

    // One child only: the exact stored name.
    std::vector<RecordedOutcome> ben;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(ben, "ben"));
    ASSERT_EQ(2u, ben.size());
    // Reading a single child keeps the order in which the apples left the game: 7x8 before 9x9.
    EXPECT_EQ(7, ben[0].task.lhs);
    std::vector<RecordedOutcome> nobody;
    // An unknown name is a successful read without rows, not a failure.
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(nobody, "Dora"));
    EXPECT_TRUE(nobody.empty());

    // Best scores: best first, at most the limit, names matched exactly.
    std::map<std::string, std::vector<int>> best;
    // Anna has three scores, 500, 900 and 100. The limit of 2 must drop the 100, so the sorting
    // has to come before the cut.
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadBestScores({"Anna", "ben", "Carl"}, 2, best));
    EXPECT_EQ((std::vector<int>{900, 500}), best["Anna"]);
    EXPECT_EQ((std::vector<int>{50}), best["ben"]);
    EXPECT_TRUE(best["Carl"].empty());
}

// Malformed rows are passed over one by one; they neither fail the read nor take the good row with
// them.
TEST_F(RecordReader, RowsTheGameCannotWriteAreLeftOut)
{
    test::WriteRecordDatabase(db, {{"Anna", 1000, 3, 'x', 4, "answered", 2.0}});
    // Each of the two rows is wrong in one respect: 3 + 4 = 7 adds up but has an operator the game
    // does not use, and 3x4 = 12 is correct but has an unknown outcome.
    test::ExecSql(db, "insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)"
                      " values(1, 3, '+', 4, 7, 10, 'answered', 1.0), (1, 3, 'x', 4, 12, 10, 'exploded', null);");
    CLearningRecordReader reader;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db));
    std::vector<RecordedOutcome> rows;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows));
    ASSERT_EQ(1u, rows.size()) << "expected only the well-formed row";
    EXPECT_EQ(OUTCOME_ANSWERED, rows[0].task.kind);
}

// Every player can write the file: a row is taken only when the game can
// have written it, each value of the kind and within the bounds the game
// stores.
TEST_F(RecordReader, OnlyValuesTheGameCanHaveWrittenAreTaken)
{
    // One row for the games table and one for outcomes, given as pieces of SQL. That way a case
    // can also hold a blob, a text in a number column or a call such as char(27).
    struct Case
    {
        const char* what;
        const char* name;    // SQL for the games row's name
        const char* outcome; // SQL values of lhs, op, rhs, result, numberRange, outcome, seconds
        bool taken;
        float seconds; // as read, when taken
        // The defaults describe a row without an own time and without a shared answer, so most
        // cases can leave the last three members out.
        const char* own = "null, 0"; // SQL values of ownSeconds, sharedAnswer
        float ownSeconds = -1.0f;    // as read, when taken
        bool shared = false;
    };
    // Two kinds of damage are told apart. A wrong name, task or range drops the row, while an
    // unusable time or shared mark keeps it and reads as -1 or false. In a division the range does
    // not bound the first number: 12 : 4 = 3 is taken at range 10. 12 : 5 = 2 is dropped, since 2
    // times 5 is not 12. 11 x 4 is dropped at range 10 and taken at 20.
    const Case cases[] = {
        {"a plain row", "'Anna'", "3, 'x', 4, 12, 10, 'answered', 2.5", true, 2.5f},
        {"a name of 14 bytes", "'Abcdefghijklmn'", "3, 'x', 4, 12, 10, 'answered', 2.5", true, 2.5f},
        {"a name of 15 bytes", "'Abcdefghijklmno'", "3, 'x', 4, 12, 10, 'answered', 2.5", false, 0},
        {"a name with a hyphen", "'Anna-Lena'", "3, 'x', 4, 12, 10, 'answered', 2.5", false, 0},
        {"a name with an escape", "'A' || char(27) || '[2J'", "3, 'x', 4, 12, 10, 'answered', 2.5", false, 0},
        {"a name stored as a blob", "X'416E6E61'", "3, 'x', 4, 12, 10, 'answered', 2.5", false, 0},
        {"an empty name", "''", "3, 'x', 4, 12, 10, 'answered', 2.5", false, 0},
        {"a division", "'Anna'", "12, ':', 4, 3, 10, 'horse', null", true, -1.0f},
        {"a division that does not add up", "'Anna'", "12, ':', 5, 2, 10, 'horse', null", false, 0},
        {"a product that does not add up", "'Anna'", "3, 'x', 4, 13, 10, 'answered', 2.5", false, 0},
        {"a factor of 0", "'Anna'", "0, 'x', 4, 0, 10, 'fell', null", false, 0},
        {"a factor beyond the range", "'Anna'", "11, 'x', 4, 44, 10, 'fell', null", false, 0},
        {"a factor within the range 20", "'Anna'", "11, 'x', 4, 44, 20, 'fell', null", true, -1.0f},
        {"a range the game has not", "'Anna'", "3, 'x', 4, 12, 15, 'answered', 2.5", false, 0},
        {"a number that is text", "'Anna'", "'three', 'x', 4, 12, 10, 'answered', 2.5", false, 0},
        {"a huge number", "'Anna'", "9223372036854775807, 'x', 1, 9223372036854775807, 99, 'fell', null", false, 0},
        {"negative seconds", "'Anna'", "3, 'x', 4, 12, 10, 'answered', -5", true, -1.0f},
        {"seconds beyond a day", "'Anna'", "3, 'x', 4, 12, 10, 'answered', 1e300", true, -1.0f},
        {"seconds as text", "'Anna'", "3, 'x', 4, 12, 10, 'answered', 'soon'", true, -1.0f},
        {"the child's own time", "'Anna'", "3, 'x', 4, 12, 10, 'answered', 12.5", true, 12.5f, "2.25, 0", 2.25f},
        {"an answer shared with another fact", "'Anna'", "3, 'x', 4, 12, 10, 'answered', 2.5", true, 2.5f, "1.5, 1",
         1.5f, true},
        {"negative own time", "'Anna'", "3, 'x', 4, 12, 10, 'answered', 2.5", true, 2.5f, "-1, 0", -1.0f},
        {"own time beyond a day", "'Anna'", "3, 'x', 4, 12, 10, 'answered', 2.5", true, 2.5f, "1e300, 0", -1.0f},
        {"own time as text", "'Anna'", "3, 'x', 4, 12, 10, 'answered', 2.5", true, 2.5f, "'fast', 0", -1.0f},
        {"shared as text", "'Anna'", "3, 'x', 4, 12, 10, 'answered', 2.5", true, 2.5f, "2, 'yes'", 2.0f},
        {"own time of a missed apple", "'Anna'", "3, 'x', 4, 12, 10, 'horse', null", true, -1.0f, "2, 1"},
    };
    for (const Case& c : cases)
    {
        std::remove(db.c_str());
        // Creates the tables without rows, so the row inserted next is the only one.
        test::WriteRecordDatabase(db, {});
        // The game gets the id 1 explicitly, because the outcome row refers to it. For the plain
        // row the second insert ends in values(1, 3, 'x', 4, 12, 10, 'answered', 2.5, null, 0).
        test::ExecSql(db, std::string("insert into games(id, name, started, ended, score, wrongAnswers, ending) values(1, ") + c.name +
                              ", 1000, 1100, 0, 0, 'gameover');"
                              "insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds,"
                              " ownSeconds, sharedAnswer) values(1, " +
                              c.outcome + ", " + c.own + ");");
        CLearningRecordReader reader;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db)) << c.what << ": " << reader.error;
        std::vector<RecordedOutcome> rows;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows)) << c.what << ": " << reader.error;
        // Stops the test on a wrong count, which also keeps rows[0] below from reaching into an
        // empty list.
        ASSERT_EQ(c.taken ? 1u : 0u, rows.size()) << c.what;
        if (c.taken)
        {
            // Comparing floats exactly works here because the expected times, such as 2.5 and
            // 2.25, have exact binary values.
            EXPECT_EQ(c.seconds, rows[0].task.seconds) << c.what;
            EXPECT_EQ(c.ownSeconds, rows[0].task.ownSeconds) << c.what;
            EXPECT_EQ(c.shared, rows[0].task.sharedAnswer) << c.what;
        }
    }
}

// At most maxChildren children, and no more outcomes than maxOutcomes; a
// child is taken whole or not at all, and the children left out are counted.
TEST_F(RecordReader, ChildrenBeyondTheLimitsAreCountedNotRead)
{
    // Anna and Ben have two outcomes each, Carl and Dora one each; the sums in the cases below
    // rest on this.
    test::WriteRecordDatabase(db, {{"Anna", 1000, 2, 'x', 2, "answered", 1.0},
                                   {"Anna", 1000, 2, 'x', 3, "answered", 1.0},
                                   {"Ben", 1000, 2, 'x', 4, "answered", 1.0},
                                   {"Ben", 1000, 2, 'x', 5, "answered", 1.0},
                                   {"Carl", 1000, 2, 'x', 6, "fell", -1},
                                   {"Dora", 1000, 2, 'x', 7, "fell", -1}});
    struct Case
    {
        std::size_t maxChildren;
        std::size_t maxOutcomes;
        std::vector<std::string> names; // of the rows read
        std::size_t leftOut;
    };
    // With at most 3 outcomes Anna's two fit and Ben's would make 4, so Ben is left out whole.
    // Carl's single row would still fit, but reading ends at the first child that does not, which
    // leaves out three. With 4 the first two children fit exactly. With 1 not even Anna fits, and
    // all four are counted.
    const Case cases[] = {
        {10, 100, {"Anna", "Anna", "Ben", "Ben", "Carl", "Dora"}, 0},
        {2, 100, {"Anna", "Anna", "Ben", "Ben"}, 2},
        {0, 100, {}, 4},
        {10, 3, {"Anna", "Anna"}, 3},
        {10, 4, {"Anna", "Anna", "Ben", "Ben"}, 2},
        {10, 1, {}, 4},
    };
    for (const Case& c : cases)
    {
        CLearningRecordReader reader;
        // Both limits are fields of the reader and have to be set before ReadOutcomes.
        reader.maxChildren = c.maxChildren;
        reader.maxOutcomes = c.maxOutcomes;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db)) << reader.error;
        std::vector<RecordedOutcome> rows;
        // Reaching a limit is no failure; the status stays READ_OK and childrenLeftOut tells how
        // many children are missing.
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows)) << reader.error;
        std::vector<std::string> names;
        for (const RecordedOutcome& row : rows)
            names.push_back(row.name);
        EXPECT_EQ(c.names, names) << "at most " << c.maxChildren << " children, " << c.maxOutcomes << " outcomes";
        EXPECT_EQ(c.leftOut, reader.childrenLeftOut)
            << "at most " << c.maxChildren << " children, " << c.maxOutcomes << " outcomes";
    }
}

TEST_F(RecordReader, ReadOnlyFileIsReadAndNeverChanged)
{
    test::WriteRecordDatabase(db, TWO_CHILDREN, {{"Anna", 500}});
    // The mode is set after writing the fixture, which needs write access itself.
    ASSERT_EQ(0, chmod(db.c_str(), 0444));
    const std::string bytes = test::ReadFile(db);
    // A time stamp far in the past: a write would show in it, however
    // coarse the file system's clock.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    // The two entries are the access time and the modification time; the second is the one
    // compared below.
    ASSERT_EQ(0, utimensat(AT_FDCWD, db.c_str(), past, 0));
    struct stat before;
    ASSERT_EQ(0, stat(db.c_str(), &before));
    // Listed before the first reader exists, so it holds what the fixture left and nothing of the
    // reader's.
    const std::set<std::string> entries = FolderEntries();

    {
        // The inner block destroys the reader before the file is examined, so traces left by
        // closing it would be seen as well.
        CLearningRecordReader reader;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db)) << reader.error;
        std::vector<RecordedOutcome> rows;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows)) << reader.error;
        EXPECT_EQ(6u, rows.size());
        std::map<std::string, std::vector<int>> best;
        EXPECT_EQ(CLearningRecordReader::READ_OK, reader.ReadBestScores({"Anna"}, 3, best));
    }

    struct stat after;
    ASSERT_EQ(0, stat(db.c_str(), &after));
    EXPECT_EQ(bytes, test::ReadFile(db)) << "the database's bytes changed";
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    // The mask removes the file type bits, leaving the permissions to compare with 0444.
    EXPECT_EQ(0444u, after.st_mode & 0777u);
    EXPECT_EQ(entries, FolderEntries()) << "a journal or other file was left beside the database";
}

TEST_F(RecordReader, ReadsWhileAGameWritesAndWaitsForItsCommit)
{
    test::WriteRecordDatabase(db, TWO_CHILDREN);

    // A second connection plays the part of the running game, so the locks between it and the
    // reader are SQLite's real ones.
    sqlite3* game = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(db.c_str(), &game));
    // A game in the middle of storing its outcomes: the reader sees the rows
    // stored before, not the half-stored ones.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(game,
                                      "begin immediate; insert into games(name, started, ended, score, "
                                      "wrongAnswers, ending) values('Dora', 9000, 9100, 0, 0, 'f2');",
                                      nullptr, nullptr, nullptr));
    {
        // This reader is gone before the commit below, so no read lock of its own can stand in the
        // way.
        CLearningRecordReader reader;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db)) << reader.error;
        std::vector<RecordedOutcome> rows;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows)) << reader.error;
        EXPECT_EQ(6u, rows.size());
    }
    // Dora's game is stored now but has no outcomes, so the number of outcome rows stays at 6.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(game, "commit;", nullptr, nullptr, nullptr));

    // While the game holds the file exclusively the reader waits (up to its
    // busy time) and reads once the game has committed.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(game,
                                      "begin exclusive; insert into outcomes(game, lhs, op, rhs, result, "
                                      "numberRange, outcome, seconds) values(1, 6, 'x', 6, 36, 10, 'fell', null);",
                                      nullptr, nullptr, nullptr));
    // The game commits 300 ms into the reader's wait, on the deadline clock.
    test::DeadlineClockInHand clock(10);
    // Keeps the commit from being sent twice, and shows at the end that the reader really got as
    // far as waiting.
    bool committed = false;
    // The commit has to come from inside the reader's wait, since the test starts no second thread
    // and nothing else could release the lock meanwhile.
    clock.onLook = [game, &committed](long long ms) {
        // The flag is set by the result, so a commit that fails is tried again at the next look at
        // the clock.
        if (ms >= 300 && !committed)
            committed = sqlite3_exec(game, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    CLearningRecordReader reader;
    // Kept in a variable rather than asserted at once, so that the game's connection is closed
    // below whatever the result.
    const CLearningRecordReader::ReadStatus opened = reader.Open(db);
    std::vector<RecordedOutcome> rows;
    // If Open failed there is nothing to read, and its status is carried on to the check below.
    const CLearningRecordReader::ReadStatus read =
        opened == CLearningRecordReader::READ_OK ? reader.ReadOutcomes(rows) : opened;
    sqlite3_close(game);
    EXPECT_TRUE(committed) << "the reader did not wait for the game";
    EXPECT_EQ(CLearningRecordReader::READ_OK, opened) << reader.error;
    EXPECT_EQ(CLearningRecordReader::READ_OK, read) << reader.error;
    // The six rows of the fixture and the 6x6 committed during the wait.
    EXPECT_EQ(7u, rows.size());
}

} // namespace
