// SPDX-License-Identifier: GPL-3.0-or-later
// The report and a child's history from the class server: the server's rows
// and this machine's unsent games, each game once; this machine's file alone
// when the server cannot be asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "ClassroomSupport.h"
#include "GameFixture.h"
#include "report/CReportCommand.h"
#include "scores/CClassOutbox.h"

using namespace classroom;

namespace
{

const long long DAY = 1796601600;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two machines' files with their games on the server, and one more game on
// the first machine that has not gone yet.
class ClassReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = TempDir();
        // The class's server outlives each test: names of this test's own.
        const std::string tag = dir.substr(dir.size() - 6);
        emil = "Emil" + tag;
        fiona = "Fiona" + tag;
        first = std::make_unique<LocalFile>(dir + "/first.db");
        second = std::make_unique<LocalFile>(dir + "/second.db");
        first->AddGame(emil, DAY, {"7x8", "7x8", "56:7!"}, 300);
        second->AddGame(fiona, DAY + 60, {"3x9", "27:3", "4x4"}, 500);
        for (LocalFile* file : {first.get(), second.get()})
        {
            CClassOutbox outbox(file->db);
            CClassRecord record(&outbox, "service=ombrelux", QuickTiming());
            record.Start();
            ASSERT_TRUE(PollUntil(record, [&] { return record.Idle(); }));
        }
        first->AddGame(emil, DAY + 600, {"9x9"}, 700);
    }

    std::string dir;
    std::string emil;
    std::string fiona;
    std::unique_ptr<LocalFile> first;
    std::unique_ptr<LocalFile> second;
};

struct ChildCount
{
    std::string name;
    int games;
    int tasks;
    int best;
};

} // namespace

TEST_F(ClassReport, ShowsTheWholeClassAndThisMachinesUnsentGamesOnce)
{
    struct Case
    {
        const char* what;
        bool useClass;
        std::vector<ChildCount> children;
    };
    const Case cases[] = {
        {"class", true, {{emil, 2, 4, 700}, {fiona, 1, 3, 500}}},
        {"local", false, {{emil, 2, 4, 700}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<ChildRecord> children;
        std::size_t childrenLeftOut = 0;
        std::string error;
        std::string classError;
        ASSERT_EQ(CReportCommand::STATUS_OK, CReportCommand::ReadChildren(first->path, "", c.useClass, std::time(nullptr), children,
                                                                          childrenLeftOut, error, classError))
            << error;
        EXPECT_EQ("", classError);
        // Other tests' children may be in the class too: only these count.
        for (const ChildCount& expected : c.children)
        {
            const ChildRecord* found = nullptr;
            for (const ChildRecord& child : children)
                if (child.name == expected.name)
                    found = &child;
            ASSERT_NE(nullptr, found) << expected.name;
            EXPECT_EQ(expected.games, found->games) << expected.name;
            EXPECT_EQ(expected.tasks, found->tasks) << expected.name;
            ASSERT_FALSE(found->bestScores.empty()) << expected.name;
            EXPECT_EQ(expected.best, found->bestScores.front()) << expected.name;
        }
        if (!c.useClass)
        {
            EXPECT_EQ(1u, children.size());
        }
    }
}

TEST_F(ClassReport, MachineWithoutAFileReadsTheClassAlone)
{
    struct Case
    {
        const char* what;
        bool useClass;
        int status;
    };
    const Case cases[] = {
        {"class", true, CReportCommand::STATUS_OK},
        {"local", false, CReportCommand::STATUS_FAILED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<ChildRecord> children;
        std::size_t childrenLeftOut = 0;
        std::string error;
        std::string classError;
        EXPECT_EQ(c.status, CReportCommand::ReadChildren(dir + "/nobody-played/scores.db", "", c.useClass, std::time(nullptr), children,
                                                         childrenLeftOut, error, classError));
        bool hasFiona = false;
        for (const ChildRecord& child : children)
            hasFiona = hasFiona || child.name == fiona;
        EXPECT_EQ(c.useClass, hasFiona);
        EXPECT_EQ(c.useClass, error.empty()) << error;
    }
}

TEST_F(ClassReport, ProgramWritesCsvOfBothChildren)
{
    const std::string csv = dir + "/klasse.csv";
    const std::string page = dir + "/lernstand.html";
    const std::string database = first->path;
    const char* argv[] = {"ombrelux-report", "--database", database.c_str(), "--csv", csv.c_str(),
                          "--output", page.c_str()};
    StderrCapture errors;
    EXPECT_EQ(CReportCommand::STATUS_OK, CReportCommand::Run(7, argv));
    EXPECT_EQ("", errors.Stop());

    const std::string table = ReadFile(csv);
    const std::string lines[] = {
        "name,task,state,apples,struck,missed,latest seconds\r\n",
        "\"" + emil + "\",7x8,learning,2,2,0,4.5\r\n",
        "\"" + emil + "\",56:7,practice,1,0,1,\r\n",
        "\"" + emil + "\",9x9,learning,1,1,0,4.5\r\n",
        "\"" + fiona + "\",27:3,learning,1,1,0,4.5\r\n",
    };
    for (const std::string& line : lines)
        EXPECT_NE(std::string::npos, table.find(line)) << line << "in\n" << table;
    EXPECT_EQ(0u, table.find(lines[0]));
    const std::string html = ReadFile(page);
    EXPECT_NE(std::string::npos, html.find(fiona));
}

TEST_F(ClassReport, UnreachableServerGivesOneLineAndThisMachinesPage)
{
    const std::string services = dir + "/unreachable.conf";
    std::ofstream(services) << "[ombrelux]\nhost=ombrelux-klasse.invalid\ndbname=ombrelux\nuser=klasse_test\n";
    const char* old = std::getenv("PGSERVICEFILE");
    const std::string kept = old != nullptr ? old : "";
    setenv("PGSERVICEFILE", services.c_str(), 1);

    const std::string csv = dir + "/klasse.csv";
    const std::string database = first->path;
    const char* argv[] = {"ombrelux-report", "--database", database.c_str(), "--csv", csv.c_str()};
    StderrCapture errors;
    const int status = CReportCommand::Run(5, argv);
    const std::string said = errors.Stop();
    setenv("PGSERVICEFILE", kept.c_str(), 1);

    EXPECT_EQ(CReportCommand::STATUS_OK, status);
    EXPECT_EQ(0u, said.find("Klassenserver nicht erreichbar")) << said;
    EXPECT_EQ(said.size() - 1, said.find('\n')) << "one line: " << said;
    const std::string table = ReadFile(csv);
    EXPECT_NE(std::string::npos, table.find("\"" + emil + "\",9x9"));
    EXPECT_EQ(std::string::npos, table.find(fiona));
}

TEST_F(ClassReport, HistoryOfAChildCountsEachGameOnce)
{
    // Emil's first game is on the server; as if its confirmation had been
    // lost, this machine no longer knows it is sent.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(first->db, "delete from classSentGames;", nullptr, nullptr, nullptr));
    CClassOutbox outbox(first->db);
    CClassRecord record(&outbox, "service=ombrelux", QuickTiming());
    record.Start();
    record.RequestHistory(emil);
    std::vector<RecordedOutcome> rows;
    ASSERT_TRUE(PollUntil(record, [&] { return record.History(rows) != CClassRecord::HISTORY_PENDING; }));
    ASSERT_EQ(CClassRecord::HISTORY_READY, record.History(rows));
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ(7, rows[0].task.lhs);
    EXPECT_EQ(DAY, rows[0].gameStarted);
    EXPECT_EQ(9, rows[3].task.lhs);
    EXPECT_EQ(DAY + 600, rows[3].gameStarted);
    for (const RecordedOutcome& row : rows)
        EXPECT_EQ(emil, row.name);
}

TEST_F(ClassReport, RowsNoGameCanHaveSentAreLeftOut)
{
    // Every player of the class may add rows with psql: a name the game
    // never stores, and a task with a wrong result under a real name.
    const std::string tag = dir.substr(dir.size() - 6);
    const std::string longName = "Zacharias" + tag + "xxxxxxxx";
    const struct
    {
        std::string name;
        const char* task; // lhs, op, rhs, result
    } planted[] = {
        {longName, "array[7], array['x'], array[8], array[56]"},
        {fiona, "array[7], array['x'], array[8], array[57]"},
    };
    long long localGame = 900000 + std::atoll(tag.c_str() + 1) % 1000;
    for (const auto& row : planted)
    {
        AdminValue("with g as (insert into games(machine, local_game, name, started, ended, score, wrong_answers,"
                   " ending) values(repeat('f', 32), " +
                   std::to_string(++localGame) + ", '" + row.name + "', " + std::to_string(DAY) + ", " +
                   std::to_string(DAY + 60) +
                   ", 0, 0, 'gameover') returning id)"
                   " insert into outcomes(game, position, lhs, op, rhs, result, number_range, outcome, seconds)"
                   " select g.id, 1, t.lhs, t.op, t.rhs, t.result, 10, 'answered', 2.0 from g,"
                   " unnest(" +
                   row.task + ") as t(lhs, op, rhs, result) returning 'x'");
    }

    CClassOutbox outbox(second->db);
    std::vector<RecordedOutcome> rows;
    std::map<std::string, std::vector<int>> best;
    std::string error;
    ASSERT_TRUE(CClassRecord::ReadClass(outbox, "", 5, rows, best, error)) << error;
    int fionas = 0;
    for (const RecordedOutcome& row : rows)
    {
        EXPECT_NE(longName, row.name);
        EXPECT_FALSE(row.task.op == 'x' && row.task.result != row.task.lhs * row.task.rhs)
            << row.name << ": " << row.task.lhs << " x " << row.task.rhs << " = " << row.task.result;
        fionas += row.name == fiona ? 1 : 0;
    }
    EXPECT_EQ(3, fionas) << "Fiona's own three apples, not the planted one";
}
