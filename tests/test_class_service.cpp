// SPDX-License-Identifier: GPL-3.0-or-later
// The class mode without a server: finding the teacher's service the way
// libpq finds it, nothing at all in the game when there is no class
// service, and the parts of the report that need no server (merging, the
// spreadsheet table).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>

#include "GameFixture.h"
#include "TestSupport.h"
#include "classroom/CPgServiceFile.h"
#include "classroom/MergeOutcomes.h"
#include "report/CReportCommand.h"

namespace
{

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        const char* old = std::getenv(name);
        had = old != nullptr;
        if (had)
            kept = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had)
            setenv(name, kept.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    bool had = false;
    std::string kept;
};

} // namespace

TEST(ClassService, FoundWhereLibpqLooks)
{
    const std::string dir = test::MakeTempDir();
    test::WriteFile(dir + "/with.conf", "# the school's entry\n[other]\nhost=a\n\n  [ombrelux-lehrer]  \nhost=b\n");
    test::WriteFile(dir + "/without.conf",
                    "[ombrelux-lehrer2]\nhost=a\n#[ombrelux-lehrer]\n[ombrelux]\n[ombrelux-lehr]\n");
    ASSERT_EQ(0, std::system(("mkdir -p '" + dir + "/system' '" + dir + "/empty'").c_str()));
    test::WriteFile(dir + "/system/pg_service.conf", "[ombrelux-lehrer]\nhost=c\n");
    test::WriteFile(dir + "/empty/pg_service.conf", "");

    struct Case
    {
        const char* what;
        std::string userFile; // PGSERVICEFILE
        std::string sysconf;  // PGSYSCONFDIR
        bool found;
    };
    const Case cases[] = {
        {"in the user's service file", dir + "/with.conf", dir + "/empty", true},
        {"only similar names, the machines' service and a comment", dir + "/without.conf", dir + "/empty", false},
        {"in the system-wide file", dir + "/without.conf", dir + "/system", true},
        {"user's file missing, system-wide file has it", dir + "/missing.conf", dir + "/system", true},
        {"neither file there", dir + "/missing.conf", dir + "/nothing", false},
    };
    for (const Case& c : cases)
    {
        ScopedEnv user("PGSERVICEFILE", c.userFile.c_str());
        ScopedEnv system("PGSYSCONFDIR", c.sysconf.c_str());
        EXPECT_EQ(c.found, CPgServiceFile::Configured(CPgServiceFile::TEACHER)) << c.what;
    }
    test::RemoveTree(dir);
}

// Without the class service's tables in the score file the game is the game
// it always was: no class record, no thread, no table of its own, no message.
class NoClassService : public GameFixture
{
};

TEST_F(NoClassService, ChangesNothing)
{
    EXPECT_EQ(nullptr, game->classRecord);

    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "select count(*) from sqlite_master where name like 'class%';", -1,
                                            &statement, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
    EXPECT_EQ(0, sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(ClassMerge, ServerAndLocalRowsInReaderOrderWithLocalGamesApart)
{
    auto row = [](const char* name, long long started, long long game, int lhs) {
        RecordedOutcome outcome;
        outcome.name = name;
        outcome.gameStarted = started;
        outcome.game = game;
        outcome.task.lhs = lhs;
        return outcome;
    };
    std::vector<RecordedOutcome> rows = {row("ben", 100, 7, 1), row("Anna", 200, 3, 2), row("Anna", 200, 3, 3)};
    std::vector<RecordedOutcome> local = {row("Anna", 150, 1, 4), row("anna", 50, 2, 5), row("Ben", 10, 1, 6)};
    MergeOutcomes(rows, local);

    struct Expected
    {
        const char* name;
        long long game;
        int lhs;
    };
    const Expected expected[] = {
        {"Anna", -2, 4}, {"Anna", 3, 2}, {"Anna", 3, 3}, {"anna", -3, 5}, {"Ben", -2, 6}, {"ben", 7, 1},
    };
    ASSERT_EQ(6u, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(expected[i].name, rows[i].name) << "row " << i;
        EXPECT_EQ(expected[i].game, rows[i].game) << "row " << i;
        EXPECT_EQ(expected[i].lhs, rows[i].task.lhs) << "row " << i;
    }
}

TEST(ClassCsv, OneRowPerChildAndSeenFactWithSafeNames)
{
    auto outcome = [](const char* name, char op, int lhs, int rhs, int kind, float seconds, int day = 0) {
        RecordedOutcome row;
        row.name = name;
        row.gameStarted = 1796515200 + 86400LL * day;
        row.game = 1;
        row.task.op = op;
        row.task.lhs = lhs;
        row.task.rhs = rhs;
        row.task.result = op == 'x' ? lhs * rhs : lhs / rhs;
        row.task.kind = kind;
        row.task.seconds = kind == OUTCOME_ANSWERED ? seconds : -1.0f;
        return row;
    };
    const std::vector<RecordedOutcome> rows = {
        outcome("Mia", 'x', 7, 8, OUTCOME_ANSWERED, 3.0f),  outcome("Mia", 'x', 7, 8, OUTCOME_ANSWERED, 2.5f),
        outcome("Mia", 'x', 7, 8, OUTCOME_ANSWERED, 1.25f, 1), outcome("Mia", ':', 56, 7, OUTCOME_HORSE, 0.0f),
        outcome("=1+2", 'x', 2, 2, OUTCOME_FELL, 0.0f),     outcome("Say \"hi\"", 'x', 3, 3, OUTCOME_ANSWERED, 12.0f),
    };
    const std::string csv = CReportCommand::BuildCsv(GroupByChild(rows, 1796515200 + 86400));
    const std::string expected = "name,task,state,apples,struck,missed,latest seconds\r\n"
                                 "\"Mia\",56:7,practice,1,0,1,\r\n"
                                 "\"Mia\",7x8,mastered,3,3,0,1.2\r\n"
                                 "\"'=1+2\",2x2,practice,1,0,1,\r\n"
                                 "\"Say \"\"hi\"\"\",3x3,learning,1,1,0,12.0\r\n";
    EXPECT_EQ(expected, csv);
}
