// SPDX-License-Identifier: GPL-3.0-or-later
// The report's reading of scores.db: read-only, never creating or changing
// the file, telling a missing or broken file from an old database without
// the record, and giving back every outcome in the order the page needs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <dirent.h>
#include <set>
#include <thread>

#include "RecordFixture.h"
#include "TestSupport.h"
#include "scores/CLearningRecordReader.h"

namespace
{

class RecordReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        db = dir + "/scores.db";
    }
    void TearDown() override
    {
        chmod(db.c_str(), 0644);
        test::RemoveTree(dir);
    }

    std::set<std::string> FolderEntries() const
    {
        std::set<std::string> entries;
        DIR* folder = opendir(dir.c_str());
        if (folder == nullptr)
            return entries;
        while (dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.')
                entries.insert(entry->d_name);
        closedir(folder);
        return entries;
    }

    std::string dir;
    std::string db;
};

TEST_F(RecordReader, MissingGarbageOrFolderFailsWithItsOwnSentence)
{
    struct
    {
        const char* what;
        const char* bytes; // nullptr: no file at all
        bool folder;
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
        test::RemoveTree(dir);
        dir = test::MakeTempDir();
        db = dir + "/scores.db";
        if (c.bytes != nullptr)
            test::WriteFile(db, c.bytes);
        if (c.folder)
        {
            ASSERT_EQ(0, mkdir(db.c_str(), 0755));
        }
        const std::set<std::string> before = FolderEntries();

        CLearningRecordReader reader;
        EXPECT_EQ(CLearningRecordReader::READ_FAILED, reader.Open(db));
        EXPECT_NE(std::string::npos, reader.error.find(c.sentence))
            << "expected \"" << c.sentence << "\" in the message, got: " << reader.error;
        EXPECT_NE(std::string::npos, reader.error.find(db)) << "expected the path in: " << reader.error;
        EXPECT_EQ(before, FolderEntries()) << "the reader made or removed a file";
        if (c.bytes != nullptr)
        {
            EXPECT_EQ(c.bytes, test::ReadFile(db));
        }
    }
}

TEST_F(RecordReader, UnreadableFileFails)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    test::WriteScoresOnlyDatabase(db, {{"Anna", 100}});
    ASSERT_EQ(0, chmod(db.c_str(), 0));
    CLearningRecordReader reader;
    EXPECT_EQ(CLearningRecordReader::READ_FAILED, reader.Open(db));
    EXPECT_NE(std::string::npos, reader.error.find("kann nicht gelesen werden")) << reader.error;
}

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
        std::remove(db.c_str());
        const std::string what = c.what;
        if (what == "only scores")
            test::WriteScoresOnlyDatabase(db, {{"Anna", 300}, {"Anna", 700}});
        else if (what == "empty file")
            test::WriteFile(db, "");
        else
            test::WriteRecordDatabase(db, {});

        CLearningRecordReader reader;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db)) << reader.error;
        std::vector<RecordedOutcome> rows;
        EXPECT_EQ(c.expected, reader.ReadOutcomes(rows)) << reader.error;
        EXPECT_TRUE(rows.empty()) << "expected no rows, got " << rows.size();
        std::map<std::string, std::vector<int>> best;
        EXPECT_EQ(CLearningRecordReader::READ_OK, reader.ReadBestScores({"Anna"}, 5, best)) << reader.error;
        const std::vector<int> expected = what == "only scores" ? std::vector<int>{700, 300} : std::vector<int>{};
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

TEST_F(RecordReader, TwoChildrenInNameGameAndLeavingOrder)
{
    test::WriteRecordDatabase(db, TWO_CHILDREN,
                              {{"Anna", 500}, {"Anna", 900}, {"Anna", 100}, {"ben", 50}, {"Ben", 5000}});
    CLearningRecordReader reader;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db)) << reader.error;
    std::vector<RecordedOutcome> rows;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows)) << reader.error;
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
    EXPECT_NE(rows[0].game, rows[2].game) << "two games of Anna read as one";

    // One child only: the exact stored name.
    std::vector<RecordedOutcome> ben;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(ben, "ben"));
    ASSERT_EQ(2u, ben.size());
    EXPECT_EQ(7, ben[0].task.lhs);
    std::vector<RecordedOutcome> nobody;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(nobody, "Dora"));
    EXPECT_TRUE(nobody.empty());

    // Best scores: best first, at most the limit, names matched exactly.
    std::map<std::string, std::vector<int>> best;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadBestScores({"Anna", "ben", "Carl"}, 2, best));
    EXPECT_EQ((std::vector<int>{900, 500}), best["Anna"]);
    EXPECT_EQ((std::vector<int>{50}), best["ben"]);
    EXPECT_TRUE(best["Carl"].empty());
}

TEST_F(RecordReader, RowsTheGameCannotWriteAreLeftOut)
{
    test::WriteRecordDatabase(db, {{"Anna", 1000, 3, 'x', 4, "answered", 2.0}});
    test::ExecSql(db, "insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)"
                      " values(1, 3, '+', 4, 7, 10, 'answered', 1.0), (1, 3, 'x', 4, 12, 10, 'exploded', null);");
    CLearningRecordReader reader;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db));
    std::vector<RecordedOutcome> rows;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows));
    ASSERT_EQ(1u, rows.size()) << "expected only the well-formed row";
    EXPECT_EQ(OUTCOME_ANSWERED, rows[0].task.kind);
}

TEST_F(RecordReader, ReadOnlyFileIsReadAndNeverChanged)
{
    test::WriteRecordDatabase(db, TWO_CHILDREN, {{"Anna", 500}});
    ASSERT_EQ(0, chmod(db.c_str(), 0444));
    const std::string bytes = test::ReadFile(db);
    struct stat before;
    ASSERT_EQ(0, stat(db.c_str(), &before));
    const std::set<std::string> entries = FolderEntries();
    // A whole second, so that a write would show in the time stamp too.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    {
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
    EXPECT_EQ(0444u, after.st_mode & 0777u);
    EXPECT_EQ(entries, FolderEntries()) << "a journal or other file was left beside the database";
}

TEST_F(RecordReader, ReadsWhileAGameWritesAndWaitsForItsCommit)
{
    test::WriteRecordDatabase(db, TWO_CHILDREN);

    sqlite3* game = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(db.c_str(), &game));
    // A game in the middle of storing its outcomes: the reader sees the rows
    // stored before, not the half-stored ones.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(game,
                                      "begin immediate; insert into games(name, started, ended, score, "
                                      "wrongAnswers, ending) values('Dora', 9000, 9100, 0, 0, 'f2');",
                                      nullptr, nullptr, nullptr));
    {
        CLearningRecordReader reader;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(db)) << reader.error;
        std::vector<RecordedOutcome> rows;
        ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows)) << reader.error;
        EXPECT_EQ(6u, rows.size());
    }
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(game, "commit;", nullptr, nullptr, nullptr));

    // While the game holds the file exclusively the reader waits (up to its
    // busy time) and reads once the game has committed.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(game,
                                      "begin exclusive; insert into outcomes(game, lhs, op, rhs, result, "
                                      "numberRange, outcome, seconds) values(1, 6, 'x', 6, 36, 10, 'fell', null);",
                                      nullptr, nullptr, nullptr));
    std::thread commit([game] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(game, "commit;", nullptr, nullptr, nullptr);
    });
    CLearningRecordReader reader;
    const CLearningRecordReader::ReadStatus opened = reader.Open(db);
    std::vector<RecordedOutcome> rows;
    const CLearningRecordReader::ReadStatus read =
        opened == CLearningRecordReader::READ_OK ? reader.ReadOutcomes(rows) : opened;
    commit.join();
    sqlite3_close(game);
    EXPECT_EQ(CLearningRecordReader::READ_OK, opened) << reader.error;
    EXPECT_EQ(CLearningRecordReader::READ_OK, read) << reader.error;
    EXPECT_EQ(7u, rows.size());
}

} // namespace
