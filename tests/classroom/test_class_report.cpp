// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's report from the class server, with the teacher's own login:
// the server's rows and this machine's games the server does not have yet,
// each game once; this machine's file alone when the server cannot be
// asked; what no game can have sent left out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "ClassroomSupport.h"
#include "GameFixture.h"
#include "report/CReportCommand.h"
#include "classroom/server/ReadClassRecord.h"

using namespace classroom;

namespace
{

// Yesterday morning: the report judges as of the real clock, and a fact
// answered yesterday is still being learnt today.
const long long DAY = (static_cast<long long>(std::time(nullptr)) / 86400 - 1) * 86400 + 9 * 3600;

// A file that cannot be opened reads as an empty string, so a report that was never written shows
// up as a missing line in the checks below and not as an error here.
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
    // The order decides what each test can see: one round per file sends Emil's first game and
    // Fiona's only game, and the 9x9 game is added after the rounds. So the server holds one game
    // of each child, while first.db holds two of Emil's and none of Fiona's.
    void SetUp() override
    {
        dir = TempDir();
        // The class's server outlives each test: names of this test's own.
        const std::string tag = dir.substr(dir.size() - 6);
        emil = "Emil" + tag;
        fiona = "Fiona" + tag;
        first = std::make_unique<LocalFile>(dir + "/first.db");
        second = std::make_unique<LocalFile>(dir + "/second.db");
        first->AddGame(emil, DAY, {"7x8", "7x8", "56:7!"}, 200);
        second->AddGame(fiona, DAY + 60, {"3x9", "27:3", "4x4"}, 300);
        for (LocalFile* file : {first.get(), second.get()})
        {
            CClassService service(ServiceSettings(file->path), nullptr);
            ASSERT_TRUE(service.Start());
            ASSERT_TRUE(service.Round()) << service.error;
        }
        first->AddGame(emil, DAY + 600, {"9x9"}, 100);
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
    // Emil's game of three tasks is on the server and in first.db, the one with 9x9 only in the
    // file: 3 + 1 = 4 tasks in 2 games, where counting the shared game twice would give 7 in 3.
    // His best is the larger of 200 and 100. Fiona's 1, 3 and 300 can come only from the server.
    const Case cases[] = {
        {"class", true, {{emil, 2, 4, 200}, {fiona, 1, 3, 300}}},
        {"local", false, {{emil, 2, 4, 200}}},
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
            // ASSERT and not EXPECT, here and for bestScores: it leaves the test before a null
            // pointer is followed or front() is called on an empty vector.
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
    // The folder nobody-played is never made, so the path has no file behind it. With the class
    // that is no failure; without it no source is left and the status must be failed.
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
    // No option asks for the class: Run reads it on its own, which Fiona's row proves, as her game
    // is not in first.db. The 7 passed to Run is the number of entries here and must grow with
    // them.
    const char* argv[] = {"ombrelux-report", "--database", database.c_str(), "--csv", csv.c_str(),
                          "--output", page.c_str()};
    StderrCapture errors;
    EXPECT_EQ(CReportCommand::STATUS_OK, CReportCommand::Run(7, argv));
    EXPECT_EQ("", errors.Stop());

    const std::string table = ReadFile(csv);
    // Emil's two 7x8 fold into one row with 2 apples and 2 struck; the missed 56:7! gives 1 apple,
    // 0 struck, 1 missed and an empty last column. 9x9 stands only in the file and 27:3 only on
    // the server, so both sources must be in the one table.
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
    // The top-level domain .invalid is reserved and never resolves, so connecting fails at the
    // name lookup. The unnamed stream is closed at the end of this statement, which writes the
    // text out before Run reads it.
    std::ofstream(services) << "[ombrelux-lehrer]\nhost=ombrelux-klasse.invalid\ndbname=ombrelux\nuser=lehrerin\n";
    const char* old = std::getenv("PGSERVICEFILE");
    // A copy, because setenv may overwrite the memory that getenv's pointer leads to.
    const std::string kept = old != nullptr ? old : "";
    setenv("PGSERVICEFILE", services.c_str(), 1);

    const std::string csv = dir + "/klasse.csv";
    const std::string database = first->path;
    const char* argv[] = {"ombrelux-report", "--database", database.c_str(), "--csv", csv.c_str()};
    StderrCapture errors;
    // The status is kept and checked only after PGSERVICEFILE is set again, so the tests that
    // follow in this process do not inherit the unreachable host.
    const int status = CReportCommand::Run(5, argv);
    const std::string said = errors.Stop();
    setenv("PGSERVICEFILE", kept.c_str(), 1);

    EXPECT_EQ(CReportCommand::STATUS_OK, status);
    EXPECT_EQ(0u, said.find("Klassenserver nicht erreichbar")) << said;
    // The first newline is also the last character, which means exactly one line.
    EXPECT_EQ(said.size() - 1, said.find('\n')) << "one line: " << said;
    const std::string table = ReadFile(csv);
    EXPECT_NE(std::string::npos, table.find("\"" + emil + "\",9x9"));
    EXPECT_EQ(std::string::npos, table.find(fiona));
}

TEST_F(ClassReport, RowsNoGameCanHaveSentAreLeftOutAndChildrenCounted)
{
    // Rows an older server (or an admin's hand) holds that no game can have
    // sent: a name the game never stores, a wrong product, endless seconds.
    const std::string tag = dir.substr(dir.size() - 6);
    const std::string longName = "Zacharias" + tag + "xxxxxxxx";
    const struct
    {
        std::string name;
        const char* task; // lhs, op, rhs, result, seconds
    } planted[] = {
        {longName, "array[7], array['x'], array[8], array[56], array[2.0]"},
        {fiona, "array[7], array['x'], array[8], array[57], array[2.0]"},
        {fiona, "array[6], array['x'], array[6], array[36], array['Infinity'::real]"},
    };
    int planting = 0;
    for (const auto& row : planted)
    {
        ++planting;
        // unnest takes the five one-element arrays in step and yields one row, so each planting is
        // a game with a single outcome. The key joins two md5 values to 64 hex digits; dir and the
        // counter keep it different for each row.
        AdminValue("with g as (insert into games(machine, name, started, ended, score, wrong_answers, ending,"
                   " schluessel, aufgaben) values(repeat('f', 32), '" +
                   row.name + "', " + std::to_string(DAY) + ", " + std::to_string(DAY + 60) +
                   ", 0, 0, 'gameover', md5('" + dir + std::to_string(planting) + "') || md5('p'), 1) returning id)"
                   " insert into outcomes(game, position, lhs, op, rhs, result, number_range, outcome, seconds)"
                   " select g.id, 1, t.lhs, t.op, t.rhs, t.result, 10, 'answered', t.s from g,"
                   " unnest(" +
                   row.task + ") as t(lhs, op, rhs, result, s) returning 'x'");
    }

    std::vector<RecordedOutcome> rows;
    std::map<std::string, std::vector<int>> best;
    std::size_t leftOut = 0;
    std::string error;
    // The empty name asks for every child, so rows of other tests can come along: the name and
    // product checks hold for each row, the seconds and the count only for Fiona's.
    ASSERT_TRUE(ReadClassRecord(second->db, "", 5, rows, best, leftOut, error)) << error;
    int fionas = 0;
    for (const RecordedOutcome& row : rows)
    {
        EXPECT_NE(longName, row.name);
        EXPECT_FALSE(row.task.op == 'x' && row.task.result != row.task.lhs * row.task.rhs)
            << row.name << ": " << row.task.lhs << " x " << row.task.rhs << " = " << row.task.result;
        if (row.name == fiona)
        {
            ++fionas;
            // The endless seconds cost the row only its time: it comes back with -1 for unknown,
            // while a real time lies from 0 up to below one day of 86400 seconds.
            EXPECT_TRUE((row.task.seconds >= 0.0f && row.task.seconds < 86400.0f) || row.task.seconds == -1.0f)
                << row.task.seconds;
        }
    }
    EXPECT_EQ(4, fionas) << "Fiona's own three apples and the 6 x 6 of unknown seconds, not the wrong product";
    // The long name is no child of the page; the page says it left one out.
    EXPECT_GE(leftOut, 1u);
    AdminValue("delete from games where machine = repeat('f', 32)");
}
